/*
 * Builds the options dialog in code: a page control with four group tabs, each holding two scene
 * radio buttons and two combo boxes, plus a random tab of tick boxes, a help memo, password
 * controls, an icon and a colour-cycling company label. A table of eight scenes, indexed by group
 * and sub-choice, supplies each tab's labels and items and the SaverSettings field each combo
 * writes. FormCreate loads WorkingSettings and calls ShowChoice, which redraws the memo, radio and
 * combos from those settings. User events (tab change, radio click, combo change, tick click)
 * write WorkingSettings and then refresh the display. Handlers are attached only once every
 * control exists, and Quietly mutes a radio's OnClick while the dialog checks it itself.
 */
#include "dialogs/OptDlg.h"

#include <array>
#include <utility>

#include "dialogs/DialogPlacement.h"
#include "platform/base/Exception.h"
#include "platform/base/Services.h"
#include "settings/Password.h"

namespace qlx {

namespace {

// A combo's item index i is stored as i + 1 in its settings field, and ShowChoice subtracts the 1
// again. For example, choosing "いっぱい" stores 3.
const std::vector<std::string> DensityItems = {"すこし", "ふつう", "いっぱい"};
const std::vector<std::string> SoundItems = {"OFF", "ON"};
const std::vector<std::string> ColorItems = {"白", "赤", "青", "緑", "黄", "紫", "水", "黒"};
const std::vector<std::string> FormItems = {"増殖", "単独"};
const std::vector<std::string> LoopItems = {"なし", "スロー", "ワイルド"};

// The logo's first combo picks which sound loops under the logo, so its
// label names a sound, like the other tabs' sound combos do.
constexpr const char* LogoLoopLabel = "ループ音";

// What a scene shows on its tab: its help lines, and the label, items and
// settings field of each of the tab's two combo boxes.
struct SceneOptions {
    // Also named in the random tab's help when no scene is ticked.
    const char* Name;  // as its radio button says it
    std::vector<std::string> Help;
    const char* FirstLabel;
    const std::vector<std::string>* FirstItems;
    // Applied as WorkingSettings.*FirstField. ComboChanged writes through it and ShowChoice reads
    // the item index back from it.
    int SaverSettings::*FirstField;
    const char* SecondLabel;
    // Null: the second box keeps its items and is switched off, empty.
    const std::vector<std::string>* SecondItems;
    // Null exactly when SecondItems is null (only "Face"); ShowChoice then shows no item (-1).
    int SaverSettings::*SecondField;
};

using S = SaverSettings;

// Group by group, the first scene of each group before the second.
const std::array<SceneOptions, 8> Scenes = {{
    {"旧式コンピュータ",
     {"バビルⅡ世の頃のコンピュータです。", "知ってる人がどれだけいるのか不安。"},
     "密度",
     &DensityItems,
     &S::OldComputerMode,
     "音",
     &SoundItems,
     &S::OldComputerSound},
    {"回路",
     {"回路図をランダムで発生させる予定でした。", "実際は回路とはほどとおい・・・。"},
     "回路色",
     &ColorItems,
     &S::CircuitColor,
     "背景色",
     &ColorItems,
     &S::CircuitBack},
    {"カエル",
     {"カエルが踊りまくります。"},
     "密度",
     &DensityItems,
     &S::FrogDensity,
     "音",
     &SoundItems,
     &S::FrogSound},
    {"うさぎ",
     {"ウサギがモップで画面をふきます。", "でも疲れてくるとサボる。"},
     "背景色",
     &ColorItems,
     &S::RabbitBack,
     "音",
     &SoundItems,
     &S::RabbitSound},
    {"お上品",
     {"上品な絵がランダムに出現します。", "増殖モードで無限に増え続けます。"},
     "表示形態",
     &FormItems,
     &S::CatMultiply,
     "音",
     &SoundItems,
     &S::CatSound},
    {"おげれつ",
     {"おげれつな絵がランダムに出現します。", "増殖モードで３０分ほど待つとナイスです。"},
     "表示形態",
     &FormItems,
     &S::PoopMultiply,
     "音",
     &SoundItems,
     &S::PoopSound},
    {"ロゴマーク",
     {"御社のロゴマーク（たぶん）です。", "違ってたらごめんなさい。"},
     LogoLoopLabel,
     &LoopItems,
     &S::LogoSoundLoop,
     "背景色",
     &ColorItems,
     &S::LogoBack},
    {"Face",
     {"たんなる顔です。", "夜一人でいるときも寂しくないはず。"},
     "音",
     &SoundItems,
     &S::FaceSound,
     "",
     nullptr,
     nullptr},
}};

// Index = (group - 1) * 2 + (sub - 1). For example, group 3, sub 2 gives 5, "おげれつ". Callers must
// keep group in 1..4 and sub in 1..2, since std::array's [] does no checking.
const SceneOptions& OptionsOf(int group, int sub) {
    return Scenes[static_cast<std::size_t>((group - 1) * 2 + (sub - 1))];
}

// One stored sub-choice per group, indexed by group - 1. Every reader takes a stored 1 as sub 1
// and any other value, 0 included, as sub 2.
constexpr std::array<int SaverSettings::*, 4> SubSelections = {
    &S::SubSelection1, &S::SubSelection2, &S::SubSelection3, &S::SubSelection4};

// The company label's colour on each tick of its cycle.
constexpr std::array<TColor, 11> LabelCycle = {clAqua,   clBlue,   clFuchsia, clGreen,
                                               clLime,   clMaroon, clRed,     clYellow,
                                               clPurple, clWhite,  clOlive};

// The owner makes and names the control; the parent decides where it is drawn. Here the owner is
// always the dialog, while the parent may be a sheet or a group box.
template <class T>
T* Put(TComponent& owner, TWinControl& parent, const char* name, int left, int top, int width,
       int height) {
    T* control = owner.Make<T>(name);
    control->SetParent(&parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// Changes a control as the dialog's own doing: its OnClick, meant for the
// user's clicks, does not run.
template <class Control, class Change>
void Quietly(Control& control, Change change) {
    // The destructor puts the saved handler back even if change throws, so the control never stays
    // muted.
    struct Restore {
        Control& c;
        TNotifyEvent saved;
        ~Restore() { c.OnClick = std::move(saved); }
    } restore{control, std::move(control.OnClick)};
    // Set explicitly so the handler is empty whatever state the move left it in.
    control.OnClick = nullptr;
    change();
}

}  // namespace

// The text shown when the company label is clicked, with CRLF line ends.
std::string ContactText() {
    return "ソラノハ株式会社\r\n"
           "\r\n"
           "　　〒000-0000　空野県羽音市若葉町１－２－３\r\n"
           "　　ソラノハビル５階\r\n"
           "　　TEL　000-555-0101\r\n"
           "　　FAX　000-555-0102\r\n"
           "　　担当　空野　葉子\r\n";
}

// Order matters: every control first, then its handlers, then the password flow, and DoCreate
// last, so nothing runs against a half-built dialog.
TOptDialog::TOptDialog(TComponent* owner) : TForm(owner, "OptDialog") {
    BorderStyle = TBorderStyle::bsDialog;
    SetCaption("内容設定");
    SetClientSize(385, 357);
    SetFont(TFont{});  // ＭＳ Ｐゴシック, 12 pixels, the window text colour
    OnCreate = [this](TComponent& s) { FormCreate(s); };
    OnShow = [this](TComponent& s) { FormShow(s); };

    // Tab order 3: the OK button, the password box and the password button come before the pages.
    pc = Put<TPageControl>(*this, *this, "pc", 8, 8, 369, 169);
    pc->SetTabOrder(3);
    TTabSheet** sheets[] = {&ts1, &ts2, &ts3, &ts4, &ts5};
    const char* sheetNames[] = {"ts1", "ts2", "ts3", "ts4", "ts5"};
    // The blanks set the widths of the tabs.
    const char* sheetCaptions[] = {"ベーシック", "キャラクタ ", "   増殖    ", "  その他   ",
                                   " ランダム "};
    // Each new sheet is written back to its member through sheets[i], in the order ts1..ts5. That
    // order makes PageIndex + 1 equal the group number in pcChange.
    for (int i = 0; i < 5; ++i) {
        TTabSheet* sheet = Make<TTabSheet>(sheetNames[i]);
        sheet->SetCaption(sheetCaptions[i]);
        sheet->SetPageControl(pc);
        *sheets[i] = sheet;
    }

    // The four group tabs share one layout: the kind of scene on the left,
    // its two options on the right.
    struct GroupLayout {
        TTabSheet* sheet;
        TGroupBox **kindBox, **optionBox;
        const char *kindName, *optionName;
        TLabel** title;
        const char *titleName, *titleCaption;
        int titleWidth;
        TRadioButton **first, **second;
        const char *firstName, *secondName;
        int firstWidth, secondWidth;
        TLabel **label1, **label2;
        const char *label1Name, *label2Name;
        TComboBox **combo1, **combo2;
        const char *combo1Name, *combo2Name;
    };
    const GroupLayout layouts[] = {
        {ts1,  &gb1,  &gb2,  "gb1",  "gb2",  &Label4, "Label4", " ベーシック ",
         68,   &rb11, &rb12, "rb11", "rb12", 121,     113,      &lb1,
         &lb2, "lb1", "lb2", &cbx11, &cbx12, "cbx11", "cbx12"},
        {ts2,  &gb3,  &gb4,  "gb3",  "gb4",  &Label5, "Label5", " キャラクタ ",
         66,   &rb21, &rb22, "rb21", "rb22", 97,      89,       &lb3,
         &lb4, "lb3", "lb4", &cbx21, &cbx22, "cbx21", "cbx22"},
        {ts3,  &gb5,  &gb6,  "gb5",  "gb6",  &Label6, "Label6", "    増殖    ",
         66,   &rb31, &rb32, "rb31", "rb32", 113,     113,      &lb5,
         &lb6, "lb5", "lb6", &cbx31, &cbx32, "cbx31", "cbx32"},
        {ts4,  &gb7,  &gb8,  "gb7",  "gb8",  &Label7, "Label7", "   その他   ",
         68,   &rb41, &rb42, "rb41", "rb42", 113,     113,      &lb7,
         &lb8, "lb7", "lb8", &cbx41, &cbx42, "cbx41", "cbx42"},
    };
    // Runs 0..3. It indexes radios_, labels_ and combos_, and group + 1 is the group number
    // OptionsOf expects.
    int group = 0;
    for (const GroupLayout& l : layouts) {
        // The basic tab's boxes are 8 pixels taller, 132 against 124.
        const int boxHeight = l.sheet == ts1 ? 132 : 124;
        TGroupBox* kind = Put<TGroupBox>(*this, *l.sheet, l.kindName, 16, 5, 161, boxHeight);
        kind->SetCaption("種類");
        TGroupBox* options = Put<TGroupBox>(*this, *l.sheet, l.optionName, 184, 5, 161, boxHeight);
        options->SetCaption("オプション");
        *l.kindBox = kind;
        *l.optionBox = options;

        TLabel* title = Put<TLabel>(*this, *kind, l.titleName, 16, 24, l.titleWidth, 12);
        title->SetCaption(l.titleCaption);
        title->SetColor(clAqua);
        TFont bold;
        bold.Bold = true;
        title->SetFont(bold);
        *l.title = title;

        // Every tab starts with its first scene checked and that scene's options in the combos,
        // until FormCreate's ShowChoice sets the stored choice.
        const SceneOptions& firstScene = OptionsOf(group + 1, 1);
        *l.first = Put<TRadioButton>(*this, *kind, l.firstName, 16, 56, l.firstWidth, 17);
        (*l.first)->SetCaption(firstScene.Name);
        (*l.first)->SetChecked(true);
        *l.second = Put<TRadioButton>(*this, *kind, l.secondName, 16, 88, l.secondWidth, 17);
        (*l.second)->SetCaption(OptionsOf(group + 1, 2).Name);

        // Until the settings are shown each tab offers its first scene's options.
        *l.label1 = Put<TLabel>(*this, *options, l.label1Name, 8, 24, 145, 12);
        (*l.label1)->SetCaption(firstScene.FirstLabel);
        *l.combo1 = Put<TComboBox>(*this, *options, l.combo1Name, 8, 40, 145, 20);
        (*l.combo1)->SetItems(*firstScene.FirstItems);
        (*l.combo1)->SetItemIndex(0);
        *l.label2 = Put<TLabel>(*this, *options, l.label2Name, 8, 72, 145, 12);
        (*l.label2)->SetCaption(firstScene.SecondLabel);
        *l.combo2 = Put<TComboBox>(*this, *options, l.combo2Name, 8, 88, 145, 20);
        (*l.combo2)->SetItems(*firstScene.SecondItems);
        (*l.combo2)->SetItemIndex(0);

        // These per-group arrays let ShowChoice, ShowSceneOptions and ComboChanged reach a tab's
        // controls by number rather than by name.
        radios_[group] = {*l.first, *l.second};
        labels_[group] = {*l.label1, *l.label2};
        combos_[group] = {*l.combo1, *l.combo2};
        ++group;
    }

    GroupBox1 = Put<TGroupBox>(*this, *ts5, "GroupBox1", 16, 8, 329, 113);
    GroupBox1->SetCaption("ランダム実行の対象セーバーを選択してください。");
    struct TickLayout {
        TCheckBox** box;
        const char* name;
        int left, top, width;
        const char* caption;
    };
    const TickLayout tickLayouts[] = {
        {&CheckBox1, "CheckBox1", 16, 16, 129, "旧式コンピュータ"},
        {&CheckBox2, "CheckBox2", 16, 40, 97, "回路"},
        {&CheckBox3, "CheckBox3", 16, 64, 97, "カエル"},
        {&CheckBox4, "CheckBox4", 16, 88, 97, "うさぎ"},
        {&CheckBox5, "CheckBox5", 184, 16, 97, "お上品"},
        {&CheckBox6, "CheckBox6", 184, 40, 97, "お下劣"},
        {&CheckBox7, "CheckBox7", 184, 64, 97, "ロゴマーク"},
        {&CheckBox8, "CheckBox8", 184, 88, 97, "Face"},
    };
    // ticks_[i], RandomTicks[i] and CheckBox(i + 1) share index i; CheckBoxNClick passes N - 1 to
    // TickClicked.
    for (std::size_t i = 0; i < ticks_.size(); ++i) {
        const TickLayout& l = tickLayouts[i];
        *l.box = Put<TCheckBox>(*this, *GroupBox1, l.name, l.left, l.top, l.width, 17);
        (*l.box)->SetCaption(l.caption);
        (*l.box)->SetChecked(true);
        ticks_[i] = *l.box;
    }

    Memo1 = Put<TMemo>(*this, *this, "Memo1", 48, 184, 289, 49);
    Memo1->SetColor(clBtnFace);
    Memo1->ReadOnly = true;
    Memo1->SetTabOrder(4);

    ckpas = Put<TCheckBox>(*this, *this, "ckpas", 64, 248, 113, 17);
    ckpas->SetCaption("パスワード");
    ckpas->SetTabOrder(1);
    epas = Put<TButton>(*this, *this, "epas", 184, 240, 137, 33);
    epas->SetCaption("パスワード変更");
    epas->SetTabOrder(2);

    Image1 = Put<TImage>(*this, *this, "Image1", 56, 272, 33, 33);
    Label1 = Put<TLabel>(*this, *this, "Label1", 88, 280, 250, 21);
    Label1->SetCaption("ソラノハ株式会社");
    TFont company;
    company.Height = -21;
    company.Bold = true;
    company.Italic = true;
    company.Color = clAqua;
    Label1->SetFont(company);

    Button1 = Put<TButton>(*this, *this, "Button1", 16, 312, 353, 33);
    Button1->SetCaption("ＯＫ");
    Button1->SetTabOrder(0);

    // The label changes colour every 1000 ms; each tick goes to Timer1Timer.
    Timer1 = Make<TTimer>("Timer1");
    Timer1->SetInterval(1000);

    // The handlers come last: building the controls is no user's doing.
    pc->OnChange = [this](TComponent& s) { pcChange(s); };
    rb11->OnClick = [this](TComponent& s) { rb11Click(s); };
    rb12->OnClick = [this](TComponent& s) { rb12Click(s); };
    rb21->OnClick = [this](TComponent& s) { rb21Click(s); };
    rb22->OnClick = [this](TComponent& s) { rb22Click(s); };
    rb31->OnClick = [this](TComponent& s) { rb31Click(s); };
    rb32->OnClick = [this](TComponent& s) { rb32Click(s); };
    rb41->OnClick = [this](TComponent& s) { rb41Click(s); };
    rb42->OnClick = [this](TComponent& s) { rb42Click(s); };
    cbx11->OnChange = [this](TComponent& s) { cbx11Change(s); };
    cbx12->OnChange = [this](TComponent& s) { cbx12Change(s); };
    cbx21->OnChange = [this](TComponent& s) { cbx21Change(s); };
    cbx22->OnChange = [this](TComponent& s) { cbx22Change(s); };
    cbx31->OnChange = [this](TComponent& s) { cbx31Change(s); };
    cbx32->OnChange = [this](TComponent& s) { cbx32Change(s); };
    cbx41->OnChange = [this](TComponent& s) { cbx41Change(s); };
    cbx42->OnChange = [this](TComponent& s) { cbx42Change(s); };
    CheckBox1->OnClick = [this](TComponent& s) { CheckBox1Click(s); };
    CheckBox2->OnClick = [this](TComponent& s) { CheckBox2Click(s); };
    CheckBox3->OnClick = [this](TComponent& s) { CheckBox3Click(s); };
    CheckBox4->OnClick = [this](TComponent& s) { CheckBox4Click(s); };
    CheckBox5->OnClick = [this](TComponent& s) { CheckBox5Click(s); };
    CheckBox6->OnClick = [this](TComponent& s) { CheckBox6Click(s); };
    CheckBox7->OnClick = [this](TComponent& s) { CheckBox7Click(s); };
    CheckBox8->OnClick = [this](TComponent& s) { CheckBox8Click(s); };
    ckpas->OnClick = [this](TComponent& s) { ckpasClick(s); };
    // The password box has both a click handler and a mouse-up handler.
    ckpas->OnMouseUp = [this](TComponent& s, TMouseButton b, TShiftState shift, int x, int y) {
        ckpasMouseUp(s, b, shift, x, y);
    };
    epas->OnClick = [this](TComponent& s) { epasClick(s); };
    Image1->OnClick = [this](TComponent& s) { Image1Click(s); };
    Label1->OnClick = [this](TComponent& s) { Label1Click(s); };
    Button1->OnClick = [this](TComponent& s) { Button1Click(s); };
    Timer1->OnTimer = [this](TComponent& s) { Timer1Timer(s); };
    // Made after the handlers and before DoCreate, because FormCreate calls its ShowState.
    passwordFlow_ = std::make_unique<PassSetFlow>(*ckpas, *epas, WorkingSettings);

    DoCreate();
}

TOptDialog::~TOptDialog() {
    DoDestroy();
}

// A missing or unreadable icon leaves Image1 empty; the dialog still works.
void TOptDialog::LoadIcon(const std::string& assetDirectory) {
    ShowProgramIcon(*Image1, assetDirectory);
}

// The settings are loaded before anything reads them: the password state, the active page and
// ShowChoice all depend on WorkingSettings.
void TOptDialog::FormCreate(TComponent&) {
    CentreDialog(*this);
    WorkingSettings = LoadSettings();

    // The box shows the stored switch; that is no toggle by the user.
    passwordFlow_->ShowState();

    TTabSheet* groupSheets[] = {ts1, ts2, ts3, ts4};
    // Outside random mode, MainSelection must be 1..4. For example, MainSelection 3 opens ts3.
    pc->SetActivePage(WorkingSettings.RandomMode ? ts5
                                                 : groupSheets[WorkingSettings.MainSelection - 1]);
    ShowChoice();
}

void TOptDialog::FormShow(TComponent&) {
    // A stored password that cannot be checked protects nothing: the saver
    // lets anybody through. The user must hear of it before trusting it.
    if (passwordWarned_) return;
    if (WorkingSettings.PasswordOn && !CanVerifyPassword(WorkingSettings.PasswordHash)) {
        passwordWarned_ = true;
        MessageDlg(UncheckablePasswordText, TMsgDlgType::mtInformation, TMsgDlgBtn::mbYes, 0);
    }
}

// Any one tick yields the standard two lines. Only with none ticked does the help name the scene
// that will run instead.
std::vector<std::string> TOptDialog::RandomHelpLines() const {
    for (bool tick : WorkingSettings.RandomTicks)
        if (tick)
            return {"セーバーの種類をランダムに選択します。",
                    "選択された項目ごとの設定にしたがいます。"};
    // With nothing to pick from the saver runs the stored scene, the one of
    // the group tab shown last.
    const int group = WorkingSettings.MainSelection;
    // For example, MainSelection 2 with SubSelection2 = 2 gives Scenes[3], and the help names
    // "うさぎ".
    const int sub =
        WorkingSettings.*SubSelections[static_cast<std::size_t>(group - 1)] == 1 ? 1 : 2;
    return {"ランダム実行の対象が選択されていません。",
            std::string("「") + OptionsOf(group, sub).Name + "」を実行します。"};
}

void TOptDialog::ShowChoice() {
    // Cleared first so no old help lines remain, whichever branch follows.
    Memo1->SetLines({});
    if (WorkingSettings.RandomMode) {
        Memo1->SetLines(RandomHelpLines());
        // In random mode the group controls are left as they were; only the ticks are refreshed
        // from the settings.
        for (std::size_t i = 0; i < ticks_.size(); ++i)
            ticks_[i]->SetChecked(WorkingSettings.RandomTicks[i]);
        return;
    }

    const int group = WorkingSettings.MainSelection;
    const std::size_t g = static_cast<std::size_t>(group - 1);
    const int sub = WorkingSettings.*SubSelections[g] == 1 ? 1 : 2;
    const SceneOptions& scene = OptionsOf(group, sub);
    Memo1->SetLines(scene.Help);

    // Quietly keeps the radio's click handler from running for this check, so SceneChosen, and
    // with it another ShowChoice, is not called.
    TRadioButton& radio = *radios_[g][static_cast<std::size_t>(sub - 1)];
    Quietly(radio, [&radio] { radio.SetChecked(true); });
    // The items must be in place before SetItemIndex, since SetItems replaces the list the index
    // refers to.
    ShowSceneOptions(group, sub);
    combos_[g][0]->SetItemIndex(WorkingSettings.*scene.FirstField - 1);
    // "Face" has no second field, so its disabled box shows no item.
    combos_[g][1]->SetItemIndex(scene.SecondField ? WorkingSettings.*scene.SecondField - 1 : -1);
}

// Sets only labels and items, never the selection. With no second items the box keeps the previous
// scene's list and is switched off.
void TOptDialog::ShowSceneOptions(int group, int sub) {
    const std::size_t g = static_cast<std::size_t>(group - 1);
    const SceneOptions& scene = OptionsOf(group, sub);
    labels_[g][0]->SetCaption(scene.FirstLabel);
    combos_[g][0]->SetItems(*scene.FirstItems);
    labels_[g][1]->SetCaption(scene.SecondLabel);
    if (scene.SecondItems) {
        combos_[g][1]->SetItems(*scene.SecondItems);
        combos_[g][1]->SetEnabled(true);
    } else {
        combos_[g][1]->SetEnabled(false);
    }
}

// The sub-choice is stored before anything is redrawn, because ShowChoice reads it back to pick
// the scene.
void TOptDialog::SceneChosen(int group, int sub) {
    WorkingSettings.*SubSelections[static_cast<std::size_t>(group - 1)] = sub;
    ShowSceneOptions(group, sub);
    ShowChoice();
}

void TOptDialog::rb11Click(TComponent&) {
    SceneChosen(1, 1);
}
void TOptDialog::rb12Click(TComponent&) {
    SceneChosen(1, 2);
}
void TOptDialog::rb21Click(TComponent&) {
    SceneChosen(2, 1);
}
void TOptDialog::rb22Click(TComponent&) {
    SceneChosen(2, 2);
}
void TOptDialog::rb31Click(TComponent&) {
    SceneChosen(3, 1);
}
void TOptDialog::rb32Click(TComponent&) {
    SceneChosen(3, 2);
}
void TOptDialog::rb41Click(TComponent&) {
    SceneChosen(4, 1);
}
void TOptDialog::rb42Click(TComponent&) {
    SceneChosen(4, 2);
}

void TOptDialog::pcChange(TComponent&) {
    // Cleared first, so leaving the random tab always ends random mode.
    WorkingSettings.RandomMode = false;
    TTabSheet* active = pc->ActivePage();
    if (active == ts5) {
        // The group stays the one shown last: with nothing ticked the saver
        // runs its scene.
        WorkingSettings.RandomMode = true;
    } else if (active) {
        // ts1..ts4 sit at page indexes 0..3, so this gives groups 1..4. A null page leaves
        // MainSelection as it was.
        WorkingSettings.MainSelection = active->PageIndex() + 1;
    }
    ShowChoice();
}

void TOptDialog::ComboChanged(int group, int which, TComboBox& combo) {
    const std::size_t g = static_cast<std::size_t>(group - 1);
    // The scene comes from the stored sub-choice, not from the radio, so it matches what
    // ShowChoice last put in the combos.
    const int sub = WorkingSettings.*SubSelections[g] == 1 ? 1 : 2;
    const SceneOptions& scene = OptionsOf(group, sub);
    // Group 4's first box always belongs to the logo.
    int SaverSettings::*field = which == 1 ? scene.FirstField : scene.SecondField;
    // The logo's background box stays bound to its colour while the face
    // has it switched off.
    if (group == 4 && which == 2) field = &S::LogoBack;
    // No item (-1) stores 0, which saving writes as the key's fallback.
    WorkingSettings.*field = combo.ItemIndex() + 1;
}

void TOptDialog::cbx11Change(TComponent&) {
    ComboChanged(1, 1, *cbx11);
}
void TOptDialog::cbx12Change(TComponent&) {
    ComboChanged(1, 2, *cbx12);
}
void TOptDialog::cbx21Change(TComponent&) {
    ComboChanged(2, 1, *cbx21);
}
void TOptDialog::cbx22Change(TComponent&) {
    ComboChanged(2, 2, *cbx22);
}
void TOptDialog::cbx31Change(TComponent&) {
    ComboChanged(3, 1, *cbx31);
}
void TOptDialog::cbx32Change(TComponent&) {
    ComboChanged(3, 2, *cbx32);
}
void TOptDialog::cbx41Change(TComponent&) {
    ComboChanged(4, 1, *cbx41);
}
void TOptDialog::cbx42Change(TComponent&) {
    ComboChanged(4, 2, *cbx42);
}

// Clicks on a tick outside random mode still reach the settings; only the help waits until the
// random tab is shown.
void TOptDialog::TickClicked(std::size_t index, TCheckBox& box) {
    WorkingSettings.RandomTicks[index] = box.Checked();
    // Clearing the last tick changes what random mode will do; the help
    // says so at once.
    if (WorkingSettings.RandomMode) Memo1->SetLines(RandomHelpLines());
}

void TOptDialog::CheckBox1Click(TComponent&) {
    TickClicked(0, *CheckBox1);
}
void TOptDialog::CheckBox2Click(TComponent&) {
    TickClicked(1, *CheckBox2);
}
void TOptDialog::CheckBox3Click(TComponent&) {
    TickClicked(2, *CheckBox3);
}
void TOptDialog::CheckBox4Click(TComponent&) {
    TickClicked(3, *CheckBox4);
}
void TOptDialog::CheckBox5Click(TComponent&) {
    TickClicked(4, *CheckBox5);
}
void TOptDialog::CheckBox6Click(TComponent&) {
    TickClicked(5, *CheckBox6);
}
void TOptDialog::CheckBox7Click(TComponent&) {
    TickClicked(6, *CheckBox7);
}
void TOptDialog::CheckBox8Click(TComponent&) {
    TickClicked(7, *CheckBox8);
}

// Steps 0..10 pick LabelCycle entries and any other value gives clAqua. At step 10 (clOlive) the
// counter resets to -1, so the next tick shows entry 0 again: an 11-second cycle.
void TOptDialog::Timer1Timer(TComponent&) {
    ++labelColorStep_;
    TColor color = clAqua;
    if (labelColorStep_ >= 0 && labelColorStep_ < static_cast<int>(LabelCycle.size()))
        color = LabelCycle[static_cast<std::size_t>(labelColorStep_)];
    if (labelColorStep_ == static_cast<int>(LabelCycle.size()) - 1) labelColorStep_ = -1;
    // A copy of the label's font, so its height, bold and italic survive; only the colour changes.
    TFont font = Label1->Font();
    font.Color = color;
    Label1->SetFont(font);
}

// Clicking the icon shows SetMeUpText.
void TOptDialog::Image1Click(TComponent&) {
    MessageDlg(SetMeUpText, TMsgDlgType::mtInformation, TMsgDlgBtn::mbYes, 0);
}

// Clicking the company label shows ContactText in a message box.
void TOptDialog::Label1Click(TComponent&) {
    MessageDlg(ContactText(), TMsgDlgType::mtInformation, TMsgDlgBtn::mbYes, 0);
}

}  // namespace qlx
