#include "dialogs/PasswordDialog.h"

#include <sodium.h>

#include <chrono>
#include <future>
#include <memory>

namespace qlx {

namespace {

// How long the dialog waits for the job before it lets the message loop run
// again; shorter than the fastest scene's tick, so a scene behind the dialog
// keeps its pace while the password is worked on.
constexpr std::chrono::milliseconds PollInterval{5};

// The typed text handed to the worker. The worker and the dialog share it,
// so it lives until the later of the two lets go; only then are the bytes
// wiped.
struct TypedCopy {
    std::string Text;
    ~TypedCopy() { sodium_memzero(Text.data(), Text.size()); }
};

}  // namespace

bool EnterMovesFocus(char& key, TWinControl& next) {
    if (key != '\r') return false;
    key = 0;
    next.SetFocus();
    return true;
}

EntriesWiped::EntriesWiped(std::initializer_list<TEdit*> entries) : entries_(entries) {
    for (TEdit* e : entries_)
        if (e) e->SetText("");
}

EntriesWiped::~EntriesWiped() {
    for (TEdit* e : entries_)
        if (e) e->SetText("");
}

void WipeEntries(std::initializer_list<TEdit*> entries) {
    for (TEdit* e : entries)
        if (e) e->SetText("");
}

bool PasswordWork::RunOffThread(const std::string& typed,
                                std::function<void(const std::string&)> job) {
    // A click that was queued before the controls rested must not start a
    // second job.
    if (busy_) return false;

    auto copy = std::make_shared<TypedCopy>();
    copy->Text = typed;

    // While the job runs the message loop goes on, so the entries and the
    // buttons rest: no second job, no edits to a text already handed over,
    // and no key that lands on Cancel when the focus leaves a disabled entry.
    // The close box still closes the dialog.
    struct Resting {
        PasswordWork& work;
        std::vector<bool> were;
        explicit Resting(PasswordWork& w) : work(w) {
            work.busy_ = true;
            work.abandoned_ = false;
            for (TWinControl* c : work.resting_) {
                were.push_back(c->Enabled());
                c->SetEnabled(false);
            }
        }
        ~Resting() {
            for (std::size_t i = 0; i < work.resting_.size(); ++i)
                work.resting_[i]->SetEnabled(were[i]);
            work.busy_ = false;
        }
    } resting{*this};

    std::future<void> done =
        std::async(std::launch::async, [copy, job = std::move(job)] { job(copy->Text); });
    // The local reference goes first: the bytes are wiped as soon as the
    // worker is done with them.
    copy.reset();
    while (done.wait_for(PollInterval) != std::future_status::ready)
        Application().ProcessMessages();
    done.get();
    return !abandoned_;
}

}  // namespace qlx
