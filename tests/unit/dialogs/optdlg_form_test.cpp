/*
 * Tests for the options dialog on the headless backend, each starting from a settings file written
 * by WriteIni and a dialog built by Open from the OptDialogTest fixture. They check the form's
 * layout, how the stored scene picks the active tab, radio button, option labels, combo items and
 * help text, and how clicks, page changes and combo picks write into WorkingSettings. They also
 * cover the label colour timer, the information boxes, the password switch and centring. Tests
 * that loop over cases clear the recorded messages and destroy the forms at the end of each case,
 * so the next Open builds a fresh dialog and sees no boxes left over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/OptDlg.h"
#include "tests/unit/dialogs/optdlg_support.h"
#include "tests/unit/dialogs/passout_support.h"

namespace qlx {
namespace {

using test::OptDialogTest;

// Item lists the combo boxes are expected to hold; a stored value is one more than its item's
// index, so OCM=3 in the first scene case selects "いっぱい" at index 2.
const std::vector<std::string> Density = {"すこし", "ふつう", "いっぱい"};
const std::vector<std::string> Sound = {"OFF", "ON"};
// Eight colours in stored order: SC=Pink maps to index 5, SB=Aqua to index 6, CUB=Red to index 1
// and ORB=Yellow to index 4, matching the texts the cases expect.
const std::vector<std::string> Colors = {"白", "赤", "青", "緑", "黄", "紫", "水", "黒"};
const std::vector<std::string> Form = {"増殖", "単独"};
const std::vector<std::string> Loop = {"なし", "スロー", "ワイルド"};
// The help text the memo shows while the random tab is active and at least one scene is ticked.
const std::vector<std::string> RandomLines = {"セーバーの種類をランダムに選択します。",
                                              "選択された項目ごとの設定にしたがいます。"};

// Checks caption, border, client size, every listed control's parent, bounds and caption, the tab
// captions and order, fonts, colours, the timer and the start of the tab order.
TEST_F(OptDialogTest, ControlsSitWhereTheFormPutsThem) {
    TOptDialog& d = Open();
    EXPECT_EQ(d.Caption(), "内容設定");
    EXPECT_EQ(d.BorderStyle, TBorderStyle::bsDialog);
    EXPECT_EQ(d.ClientWidth(), 385);
    EXPECT_EQ(d.ClientHeight(), 357);

    // Unlike test::ControlPlace, each row names its own parent, because most controls sit inside
    // tab sheets and group boxes rather than on the form.
    struct Row {
        TControl* control;
        TWinControl* parent;
        int left, top, width, height;
        const char* caption;
    };
    // Tab sheets and group boxes are given as parents, so positions are relative to them and not
    // to the form.
    const std::vector<Row> rows = {
        {d.pc, &d, 8, 8, 369, 169, ""},
        {d.Memo1, &d, 48, 184, 289, 49, ""},
        {d.ckpas, &d, 64, 248, 113, 17, "パスワード"},
        {d.epas, &d, 184, 240, 137, 33, "パスワード変更"},
        {d.Image1, &d, 56, 272, 33, 33, ""},
        {d.Label1, &d, 88, 280, 250, 21, "ソラノハ株式会社"},
        {d.Button1, &d, 16, 312, 353, 33, "ＯＫ"},
        {d.gb1, d.ts1, 16, 5, 161, 132, "種類"},
        {d.gb2, d.ts1, 184, 5, 161, 132, "オプション"},
        {d.gb5, d.ts3, 16, 5, 161, 124, "種類"},
        {d.gb8, d.ts4, 184, 5, 161, 124, "オプション"},
        {d.Label4, d.gb1, 16, 24, 68, 12, " ベーシック "},
        {d.Label5, d.gb3, 16, 24, 66, 12, " キャラクタ "},
        {d.Label6, d.gb5, 16, 24, 66, 12, "    増殖    "},
        {d.Label7, d.gb7, 16, 24, 68, 12, "   その他   "},
        {d.rb11, d.gb1, 16, 56, 121, 17, "旧式コンピュータ"},
        {d.rb12, d.gb1, 16, 88, 113, 17, "回路"},
        {d.rb21, d.gb3, 16, 56, 97, 17, "カエル"},
        {d.rb22, d.gb3, 16, 88, 89, 17, "うさぎ"},
        {d.rb31, d.gb5, 16, 56, 113, 17, "お上品"},
        {d.rb32, d.gb5, 16, 88, 113, 17, "おげれつ"},
        {d.rb41, d.gb7, 16, 56, 113, 17, "ロゴマーク"},
        {d.rb42, d.gb7, 16, 88, 113, 17, "Face"},
        {d.cbx11, d.gb2, 8, 40, 145, 20, ""},
        {d.cbx42, d.gb8, 8, 88, 145, 20, ""},
        {d.GroupBox1, d.ts5, 16, 8, 329, 113, "ランダム実行の対象セーバーを選択してください。"},
        {d.CheckBox1, d.GroupBox1, 16, 16, 129, 17, "旧式コンピュータ"},
        {d.CheckBox4, d.GroupBox1, 16, 88, 97, 17, "うさぎ"},
        {d.CheckBox6, d.GroupBox1, 184, 40, 97, 17, "お下劣"},
        {d.CheckBox8, d.GroupBox1, 184, 88, 97, 17, "Face"},
    };
    // SCOPED_TRACE tags any failure in the loop with the control's name, since the rows otherwise
    // look alike.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.control->Name());
        EXPECT_EQ(r.control->Parent(), r.parent);
        // The four numbers are compared as one vector so a failure prints the whole rectangle at
        // once.
        EXPECT_EQ((std::vector<int>{r.control->Left(), r.control->Top(), r.control->Width(),
                                    r.control->Height()}),
                  (std::vector<int>{r.left, r.top, r.width, r.height}));
        EXPECT_EQ(r.control->Caption(), r.caption);
    }

    // The blanks in the tab captions set the tab widths.
    std::vector<std::string> tabs;
    // Pages() is read in order, so a tab moved to a different place fails here even when its
    // caption is unchanged.
    for (TTabSheet* s : d.pc->Pages()) tabs.push_back(s->Caption());
    EXPECT_EQ(tabs, (std::vector<std::string>{"ベーシック", "キャラクタ ", "   増殖    ",
                                              "  その他   ", " ランダム "}));
    // Later tests pass indices 0 to 4 to PageSelectedByUser, and this order is what makes those
    // indices mean ts1 to ts5.
    EXPECT_EQ(d.pc->Pages(), (std::vector<TTabSheet*>{d.ts1, d.ts2, d.ts3, d.ts4, d.ts5}));

    // A negative height is the font size in pixels and not in points, so -21 is checked exactly.
    EXPECT_EQ(d.Label1->Font().Height, -21);
    EXPECT_TRUE(d.Label1->Font().Bold && d.Label1->Font().Italic);
    EXPECT_EQ(d.Label1->Font().Color, clAqua);
    for (TLabel* title : {d.Label4, d.Label5, d.Label6, d.Label7}) {
        EXPECT_EQ(title->Color(), clAqua) << title->Name();
        EXPECT_TRUE(title->Font().Bold) << title->Name();
    }
    EXPECT_EQ(d.Memo1->Color(), clBtnFace);
    EXPECT_TRUE(d.Memo1->ReadOnly);
    // The interval in milliseconds that the colour test steps through by advancing time.
    EXPECT_EQ(d.Timer1->Interval(), 1000u);
    EXPECT_TRUE(d.Timer1->Running());
    // OK first, then the password box and button, then the tabs.
    const std::vector<TWinControl*> tabList = d.TabList();
    // Asserted first so that a short tab list stops the test instead of indexing past its end.
    ASSERT_GE(tabList.size(), 3u);
    EXPECT_EQ(tabList[0], d.Button1);
    EXPECT_EQ(tabList[1], d.ckpas);
    EXPECT_EQ(tabList[2], d.pc);  // the change button is off with the password
}

// With no settings file the working settings equal a value-initialised SaverSettings and the basic
// tab shows the first scene.
TEST_F(OptDialogTest, WithoutASettingsFileTheOldComputerIsShownWithDefaults) {
    TOptDialog& d = Open();
    EXPECT_EQ(d.WorkingSettings, SaverSettings{});
    EXPECT_EQ(d.pc->ActivePage(), d.ts1);
    EXPECT_TRUE(d.rb11->Checked());
    EXPECT_FALSE(d.rb12->Checked());
    EXPECT_EQ(d.lb1->Caption(), "密度");
    EXPECT_EQ(d.cbx11->Text(), "すこし");
    EXPECT_EQ(d.lb2->Caption(), "音");
    EXPECT_EQ(d.cbx12->Text(), "OFF");
    EXPECT_EQ(d.Memo1->Lines(), (std::vector<std::string>{"バビルⅡ世の頃のコンピュータです。",
                                                          "知ってる人がどれだけいるのか不安。"}));
    EXPECT_FALSE(d.ckpas->Checked());
    EXPECT_FALSE(d.epas->Enabled());
    // Every one of the eight random-mode boxes starts ticked.
    for (TCheckBox* box : {d.CheckBox1, d.CheckBox2, d.CheckBox3, d.CheckBox4, d.CheckBox5,
                           d.CheckBox6, d.CheckBox7, d.CheckBox8})
        EXPECT_TRUE(box->Checked()) << box->Name();
    // Each other tab offers its first scene until the user goes there.
    EXPECT_EQ(d.cbx21->Text(), "すこし");
    EXPECT_EQ(d.cbx31->Text(), "増殖");
    EXPECT_EQ(d.cbx41->Text(), "なし");
    EXPECT_EQ(d.cbx42->Text(), "白");
    // Centred by the client size: no frame is known before the window shows.
    EXPECT_EQ(d.Left(), (1024 - 385) / 2);
    // With the default 1024 x 768 screen this is (768 - 357 - 40) / 2 = 185, and Left is (1024 -
    // 385) / 2 = 319.
    EXPECT_EQ(d.Top(), (768 - 357 - 40) / 2);
    // Opening the dialog with defaults must raise no message box.
    EXPECT_TRUE(hb.Messages.empty());
}

// Each scene as stored: its tab, radio button, labels, items and selected
// values, and the field that each combo box then writes to.
TEST_F(OptDialogTest, EachStoredSceneShowsItsOptionsAndBindsItsFields) {
    // Pointer-to-member fields let one loop reach a different radio button and different
    // SaverSettings fields for each scene.
    struct Case {
        const char* ini;
        int group;
        TRadioButton* TOptDialog::*radio;
        const char* label1;
        const std::vector<std::string>* items1;
        const char* text1;  // the stored value's item
        int SaverSettings::*field1;
        const char* label2;
        const std::vector<std::string>* items2;
        const char* text2;
        int SaverSettings::*field2;  // null: the box is switched off
        std::vector<std::string> help;
    };
    // The second case stores no MAIN_SEL and still lands on group 1, the same group the defaults
    // test shows.
    const std::vector<Case> cases = {
        {"[MAIN_SEL]\nMSEL=1\n[OLD_COMP_MODE]\nOCM=3\n[OLD_COMP_SOUND]\nOCS=OFF\n",
         1,
         &TOptDialog::rb11,
         "密度",
         &Density,
         "いっぱい",
         &SaverSettings::OldComputerMode,
         "音",
         &Sound,
         "ON",
         &SaverSettings::OldComputerSound,
         {"バビルⅡ世の頃のコンピュータです。", "知ってる人がどれだけいるのか不安。"}},
        {"[SUB_SEL]\nSSEL1=2\n[SCHEMATIC_COLOR]\nSC=Pink\n[SCHEMATIC_BACK]\nSB=Aqua\n",
         1,
         &TOptDialog::rb12,
         "回路色",
         &Colors,
         "紫",
         &SaverSettings::CircuitColor,
         "背景色",
         &Colors,
         "水",
         &SaverSettings::CircuitBack,
         {"回路図をランダムで発生させる予定でした。", "実際は回路とはほどとおい・・・。"}},
        {"[MAIN_SEL]\nMSEL=2\n[CAL_KERO_MITUDO]\nCKM=1\n[CAL_KERO_SOUND]\nCKS=OFF\n",
         2,
         &TOptDialog::rb21,
         "密度",
         &Density,
         "すこし",
         &SaverSettings::FrogDensity,
         "音",
         &Sound,
         "ON",
         &SaverSettings::FrogSound,
         {"カエルが踊りまくります。"}},
        {"[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=2\n[CAL_USA_BACK]\nCUB=Red\n",
         2,
         &TOptDialog::rb22,
         "背景色",
         &Colors,
         "赤",
         &SaverSettings::RabbitBack,
         "音",
         &Sound,
         "OFF",
         &SaverSettings::RabbitSound,
         {"ウサギがモップで画面をふきます。", "でも疲れてくるとサボる。"}},
        {"[MAIN_SEL]\nMSEL=3\n[MALT_NEKO_TYPE]\nMNT=OFF\n",
         3,
         &TOptDialog::rb31,
         "表示形態",
         &Form,
         "単独",
         &SaverSettings::CatMultiply,
         "音",
         &Sound,
         "OFF",
         &SaverSettings::CatSound,
         {"上品な絵がランダムに出現します。", "増殖モードで無限に増え続けます。"}},
        {"[MAIN_SEL]\nMSEL=3\n[SUB_SEL]\nSSEL3=2\n[MALT_UNKO_SOUND]\nMUS=OFF\n",
         3,
         &TOptDialog::rb32,
         "表示形態",
         &Form,
         "増殖",
         &SaverSettings::PoopMultiply,
         "音",
         &Sound,
         "ON",
         &SaverSettings::PoopSound,
         {"おげれつな絵がランダムに出現します。", "増殖モードで３０分ほど待つとナイスです。"}},
        {"[MAIN_SEL]\nMSEL=4\n[OTHER_ROGO_ROUND]\nORR=SLOW\n[OTHER_ROGO_BACK]\nORB=Blue\n",
         4,
         &TOptDialog::rb41,
         "ループ音",
         &Loop,
         "スロー",
         &SaverSettings::LogoSoundLoop,
         "背景色",
         &Colors,
         "青",
         &SaverSettings::LogoBack,
         {"御社のロゴマーク（たぶん）です。", "違ってたらごめんなさい。"}},
        {"[MAIN_SEL]\nMSEL=4\n[SUB_SEL]\nSSEL4=2\n[OTHER_FACE_SOUND]\nOFS=OFF\n",
         4,
         &TOptDialog::rb42,
         "音",
         &Sound,
         "ON",
         &SaverSettings::FaceSound,
         "",
         &Colors,
         "",
         nullptr,
         {"たんなる顔です。", "夜一人でいるときも寂しくないはず。"}},
    };
    // Each case builds its own dialog from its own settings text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteIni(c.ini);
        TOptDialog& d = Open();
        // Row g of these tables holds the labels, combo boxes and sheet of tab g + 1.
        TLabel* labels[4][2] = {{d.lb1, d.lb2}, {d.lb3, d.lb4}, {d.lb5, d.lb6}, {d.lb7, d.lb8}};
        TComboBox* combos[4][2] = {
            {d.cbx11, d.cbx12}, {d.cbx21, d.cbx22}, {d.cbx31, d.cbx32}, {d.cbx41, d.cbx42}};
        TTabSheet* sheets[4] = {d.ts1, d.ts2, d.ts3, d.ts4};
        // The group number starts at 1, so g is 0 for the basic tab and 3 for the others tab.
        const int g = c.group - 1;
        TComboBox& first = *combos[g][0];
        TComboBox& second = *combos[g][1];

        EXPECT_EQ(d.pc->ActivePage(), sheets[g]);
        EXPECT_TRUE((d.*c.radio)->Checked());
        EXPECT_EQ(d.Memo1->Lines(), c.help);
        EXPECT_EQ(labels[g][0]->Caption(), c.label1);
        EXPECT_EQ(first.Items(), *c.items1);
        EXPECT_EQ(first.Text(), c.text1);
        EXPECT_EQ(labels[g][1]->Caption(), c.label2);
        EXPECT_EQ(second.Items(), *c.items2);
        EXPECT_EQ(second.Text(), c.text2);
        // The second box is expected to be disabled only where the case has no field for it, as in
        // the face scene.
        EXPECT_EQ(second.Enabled(), c.field2 != nullptr);

        // The user's picks go to the scene's own fields, one more than the
        // item's index; no item stores 0.
        first.SelectedByUser(1);
        // Picking index 1 stores 2, and a pick of -1 (no item) stores 0.
        EXPECT_EQ(d.WorkingSettings.*c.field1, 2);
        first.SelectedByUser(-1);
        EXPECT_EQ(d.WorkingSettings.*c.field1, 0);
        // The face scene has no second field, so no pick is tried on its disabled box.
        if (c.field2) {
            second.SelectedByUser(0);
            EXPECT_EQ(d.WorkingSettings.*c.field2, 1);
        }
        // Without this, boxes recorded in one case would count against the next, and the old
        // dialog would still exist when Open runs again.
        hb.Messages.clear();
        Application().DestroyForms();
    }
}

// Starts on the face scene of the others tab, then clicks the logo, back to the face, then moves
// to the circuit on the basic tab.
TEST_F(OptDialogTest, RadioButtonsSwitchTheSceneAndItsOptions) {
    WriteIni(
        "[MAIN_SEL]\nMSEL=4\n[SUB_SEL]\nSSEL4=2\n"
        "[OTHER_ROGO_ROUND]\nORR=WILD\n[OTHER_ROGO_BACK]\nORB=Yellow\n");
    TOptDialog& d = Open();
    d.Show();
    // The stored face scene must already have the second box off, or the later checks would prove
    // nothing.
    ASSERT_FALSE(d.cbx42->Enabled());

    hb.MouseClick(*d.rb41);
    // Clicking the logo radio sets its sub-selection to 1 and reloads the labels and items from
    // the stored WILD loop and yellow background.
    EXPECT_EQ(d.WorkingSettings.SubSelection4, 1);
    EXPECT_EQ(d.lb7->Caption(), "ループ音");
    EXPECT_EQ(d.cbx41->Items(), Loop);
    EXPECT_EQ(d.cbx41->Text(), "ワイルド");
    EXPECT_EQ(d.lb8->Caption(), "背景色");
    EXPECT_TRUE(d.cbx42->Enabled());
    EXPECT_EQ(d.cbx42->Items(), Colors);
    EXPECT_EQ(d.cbx42->Text(), "黄");
    EXPECT_EQ(d.Memo1->Lines()[0], "御社のロゴマーク（たぶん）です。");

    // The face switches the second box off and leaves its items alone.
    hb.MouseClick(*d.rb42);
    EXPECT_EQ(d.WorkingSettings.SubSelection4, 2);
    EXPECT_FALSE(d.rb41->Checked());
    EXPECT_EQ(d.lb7->Caption(), "音");
    EXPECT_EQ(d.cbx41->Items(), Sound);
    EXPECT_EQ(d.lb8->Caption(), "");
    EXPECT_FALSE(d.cbx42->Enabled());
    EXPECT_EQ(d.cbx42->Items(), Colors);
    EXPECT_EQ(d.cbx42->Text(), "");
    // ORB=Yellow is index 4 of Colors, so the stored value 5 must survive the box going blank.
    EXPECT_EQ(d.WorkingSettings.LogoBack, 5);  // unchanged by the empty box

    // On the basic tab the circuit brings its colours, the stored ones chosen.
    d.pc->PageSelectedByUser(0);
    hb.MouseClick(*d.rb12);
    EXPECT_EQ(d.WorkingSettings.SubSelection1, 2);
    EXPECT_EQ(d.lb1->Caption(), "回路色");
    EXPECT_EQ(d.cbx11->Text(), "緑");
    EXPECT_EQ(d.cbx12->Text(), "黒");
    d.cbx11->SelectedByUser(1);
    // The pick goes to the circuit colour alone; the old computer's mode keeps its default of 1.
    EXPECT_EQ(d.WorkingSettings.CircuitColor, 2);
    EXPECT_EQ(d.WorkingSettings.OldComputerMode, 1);
}

// RANDM=ON opens the dialog on the random tab while the stored main scene is still 2.
TEST_F(OptDialogTest, TheRandomTabLeavesTheGroupTabsAndKeepsTheLastGroup) {
    WriteIni(
        "[RAND_MODE]\nRANDM=ON\n[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=2\n"
        "[CAL_USA_BACK]\nCUB=Red\n[RAMDOM CEKED]\nRC2=OFF\nRS1=OFF\n");
    TOptDialog& d = Open();
    d.Show();
    EXPECT_EQ(d.pc->ActivePage(), d.ts5);
    EXPECT_EQ(d.Memo1->Lines(), RandomLines);
    // The stored file turns two boxes off, so the fourth and seventh are expected clear and the
    // rest ticked.
    const std::vector<bool> ticks = {true, true, true, false, true, true, false, true};
    TCheckBox* boxes[] = {d.CheckBox1, d.CheckBox2, d.CheckBox3, d.CheckBox4,
                          d.CheckBox5, d.CheckBox6, d.CheckBox7, d.CheckBox8};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(boxes[i]->Checked(), ticks[i]) << i;
    // The character tab still shows what it was built with.
    EXPECT_TRUE(d.rb21->Checked());
    EXPECT_EQ(d.lb3->Caption(), "密度");
    EXPECT_EQ(d.cbx21->Text(), "すこし");

    // Going there shows the stored rabbit and ends random mode.
    d.pc->PageSelectedByUser(1);
    EXPECT_FALSE(d.WorkingSettings.RandomMode);
    EXPECT_TRUE(d.rb22->Checked());
    EXPECT_EQ(d.cbx21->Text(), "赤");

    // Page 3 makes the others tab the main scene, and going back to the random tab turns random
    // mode on without losing that main scene.
    d.pc->PageSelectedByUser(3);
    EXPECT_EQ(d.WorkingSettings.MainSelection, 4);
    d.pc->PageSelectedByUser(4);
    EXPECT_TRUE(d.WorkingSettings.RandomMode);
    EXPECT_EQ(d.WorkingSettings.MainSelection, 4);

    hb.MouseClick(*d.CheckBox4);
    EXPECT_TRUE(d.WorkingSettings.RandomTicks[3]);
    // Every ticked box is clicked once, which leaves all eight ticks false, the same as a
    // value-initialised array.
    for (TCheckBox* box : boxes)
        if (box->Checked()) hb.MouseClick(*box);
    EXPECT_EQ(d.WorkingSettings.RandomTicks, (std::array<bool, 8>{}));
    // With nothing ticked the saver keeps the stored scene, and says so.
    EXPECT_EQ(d.Memo1->Lines(),
              (std::vector<std::string>{"ランダム実行の対象が選択されていません。",
                                        "「ロゴマーク」を実行します。"}));
    // Ticking a single box is enough for the normal random help text to return.
    hb.MouseClick(*d.CheckBox8);
    EXPECT_EQ(d.Memo1->Lines(), RandomLines);
}

// Thirteen expected colours: eleven in turn, then aqua and blue again, which shows the cycle wraps
// after eleven.
TEST_F(OptDialogTest, TheCompanyLabelStepsThroughElevenColoursOncePerSecond) {
    TOptDialog& d = Open();
    const std::vector<TColor> expected = {clAqua,   clBlue, clFuchsia, clGreen,  clLime,
                                          clMaroon, clRed,  clYellow,  clPurple, clWhite,
                                          clOlive,  clAqua, clBlue};
    std::vector<TColor> seen;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Time advances by 999 ms and then 1 ms, so the colour must hold until the full second and
        // change exactly on it.
        hb.AdvanceTime(999);
        const TColor before = d.Label1->Font().Color;
        hb.AdvanceTime(1);
        seen.push_back(d.Label1->Font().Color);
        // At tick 0 the colour before the change comes from construction and not from an earlier
        // tick, so there is nothing to compare.
        if (i > 0) {
            EXPECT_EQ(before, seen[i - 1]) << "changed early at tick " << i;
        }
    }
    EXPECT_EQ(seen, expected);
}

// Clicking the icon and then the label must record exactly two information boxes with a Yes button
// and no help context.
TEST_F(OptDialogTest, IconAndCompanyLabelOpenTheirInformationBoxes) {
    TOptDialog& d = Open();
    d.Show();
    hb.MouseClick(*d.Image1);
    hb.MouseClick(*d.Label1);
    ASSERT_EQ(hb.Messages.size(), 2u);
    EXPECT_EQ(hb.Messages[0].text, "設定してね♪");
    for (const RecordedMessageDlg& m : hb.Messages) {
        EXPECT_EQ(m.type, TMsgDlgType::mtInformation);
        EXPECT_EQ(m.button, TMsgDlgBtn::mbYes);
        EXPECT_EQ(m.helpContext, 0);
    }
    // The company, an empty line, then five indented lines.
    const std::string& contact = hb.Messages[1].text;
    const std::string head = "ソラノハ株式会社\r\n\r\n";
    ASSERT_EQ(contact.substr(0, head.size()), head);
    std::vector<std::string> lines;
    // Splits the rest of the text at each CRLF; end + 2 steps past the two-character break, and a
    // final line without one fails the assert.
    for (std::size_t at = head.size(); at < contact.size();) {
        const std::size_t end = contact.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a line without its break";
        lines.push_back(contact.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 5u);
    // rfind with position 0 checks only the start of the line, so each line must begin with a
    // full-width space.
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("　", 0), 0u) << line;
}

// The switch is on unless PS is exactly "NO", and a stored value that cannot be checked brings a
// warning once the dialog shows.
TEST_F(OptDialogTest, PasswordControlsFollowTheStoredSwitch) {
    struct Case {
        std::string ini;
        bool on;
        bool warned;
    };
    // A stored form of a known password, so the switched-on cases without a warning have a value
    // that can be checked.
    const std::string hash = test::StoredRightHash();
    const std::vector<Case> cases = {
        {"[PASS]\nPS=YES\n[PASSW]\nPSW=" + hash + "\n", true, false},
        {"[PASS]\nPS=no\n[PASSW]\nPSW=" + hash + "\n", true, false},  // only "NO" is off
        {"[PASS]\nPS=NO\n[PASSW]\nPSW=$argon2id$broken\n", false, false},
        // A value the saver cannot check: the user is told to set it anew.
        {"[PASS]\nPS=YES\n[PASSW]\nPSW=$argon2id$broken\n", true, true},
        {"[PASS]\nPS=YES\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteIni(c.ini);
        TOptDialog& d = Open();
        EXPECT_EQ(d.ckpas->Checked(), c.on);
        EXPECT_EQ(d.epas->Enabled(), c.on);
        // The warning must wait until the dialog shows; none may appear while the form is only
        // being built.
        EXPECT_TRUE(hb.Messages.empty()) << "a box before the dialog shows";
        // Show, Hide and Show again must still give at most one warning per dialog.
        d.Show();
        d.Hide();
        d.Show();
        if (c.warned) {
            ASSERT_EQ(hb.Messages.size(), 1u);
            EXPECT_EQ(hb.Messages[0].text, UncheckablePasswordText);
            EXPECT_EQ(hb.Messages[0].type, TMsgDlgType::mtInformation);
            EXPECT_EQ(hb.Messages[0].button, TMsgDlgBtn::mbYes);
        } else {
            EXPECT_TRUE(hb.Messages.empty());
        }
        hb.Messages.clear();
        Application().DestroyForms();
    }
}

// Before it shows, the dialog is centred by its client size; once the backend reports a 10 x 31
// frame, it is centred again by its outer size.
TEST_F(OptDialogTest, AFrameDrawnByAWindowManagerRecentresTheDialog) {
    hb.Screen = {1280, 1024};
    hb.Frame = {10, 31};
    TOptDialog& d = Open();
    // (1280 - 385) / 2 = 447 and (1024 - 357 - 40) / 2 = 313 before showing.
    EXPECT_EQ(d.Left(), (1280 - 385) / 2);
    EXPECT_EQ(d.Top(), (1024 - 357 - 40) / 2);
    d.Show();
    // The outer size is the client size plus the frame: 385 + 10 = 395 and 357 + 31 = 388, which
    // moves the dialog to 442 and 298.
    EXPECT_EQ(d.OuterSize(), (TSize{395, 388}));
    EXPECT_EQ(d.Left(), (1280 - 395) / 2);
    EXPECT_EQ(d.Top(), (1024 - 388 - 40) / 2);
}

}  // namespace
}  // namespace qlx
