#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/vcl/Components.h"

// What the two password dialogs (the prompt of a running saver and the form
// that sets a new password) have in common: their entries, the way Enter
// moves on from them, and the slow password work done behind them.
namespace qlx {

// Makes a control of the form, placed on it at left, top with the given size.
template <class T>
T* PlaceControl(TForm& form, const char* name, int left, int top, int width, int height) {
    T* control = form.Make<T>(name);
    control->SetParent(&form);
    control->SetBounds(left, top, width, height);
    return control;
}

// In a password entry Enter never presses a button by itself: it is
// swallowed and the focus moves on to next, so that a second Enter, on the
// focused button, presses it. True when key was that Enter.
bool EnterMovesFocus(char& key, TWinControl& next);

// Empties password entries when made and again when it goes, whatever ends
// the showing it guards (a button, the close box, the window going away).
// The entries wipe the bytes of the text they drop.
class EntriesWiped {
  public:
    explicit EntriesWiped(std::initializer_list<TEdit*> entries);
    ~EntriesWiped();
    EntriesWiped(const EntriesWiped&) = delete;
    EntriesWiped& operator=(const EntriesWiped&) = delete;

  private:
    std::vector<TEdit*> entries_;
};

// Empties the given password entries now.
void WipeEntries(std::initializer_list<TEdit*> entries);

// Hashing or verifying a password takes a good part of a second. One such
// job runs on another thread while this one keeps serving the message loop,
// so the dialog stays responsive and whatever animates behind it keeps its
// pace; the dialog's controls rest (disabled) meanwhile, which is also how
// the user sees that it is busy.
class PasswordWork {
  public:
    // The controls that rest while a job runs.
    void SetResting(std::vector<TWinControl*> controls) { resting_ = std::move(controls); }

    // True while a job runs.
    bool Busy() const { return busy_; }
    // The dialog was closed while a job ran: the job's answer is dropped.
    void Abandon() {
        if (busy_) abandoned_ = true;
    }

    // Runs job(typed) off this thread on a copy of typed that is wiped as
    // soon as the job is done with it. Returns the job's answer, or nothing
    // when the dialog was closed meanwhile (or a job was already running).
    // An exception of the job comes out here.
    template <class Job>
    auto Run(const std::string& typed, Job job)
        -> std::optional<std::invoke_result_t<Job&, const std::string&>> {
        std::optional<std::invoke_result_t<Job&, const std::string&>> answer;
        // The job writes the answer on the worker thread; Run reads it only
        // after the worker has finished.
        const bool kept =
            RunOffThread(typed, [&answer, &job](const std::string& t) { answer.emplace(job(t)); });
        if (!kept) answer.reset();
        return answer;
    }

  private:
    bool RunOffThread(const std::string& typed, std::function<void(const std::string&)> job);

    std::vector<TWinControl*> resting_;
    bool busy_ = false;
    bool abandoned_ = false;
};

}  // namespace qlx
