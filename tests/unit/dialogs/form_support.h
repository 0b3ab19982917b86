#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/headless/HeadlessBackend.h"

namespace qlx::test {

// Where a control of the form sits and what it says.
struct ControlPlace {
    TControl* control;
    int left, top, width, height;
    const char* caption;
};

inline void ExpectPlaces(TForm& form, const std::vector<ControlPlace>& places) {
    for (const ControlPlace& p : places) {
        SCOPED_TRACE(p.control->Name());
        EXPECT_EQ(p.control->Parent(), &form);
        EXPECT_EQ(p.control->Left(), p.left);
        EXPECT_EQ(p.control->Top(), p.top);
        EXPECT_EQ(p.control->Width(), p.width);
        EXPECT_EQ(p.control->Height(), p.height);
        EXPECT_EQ(p.control->Caption(), p.caption);
    }
}

// A password form on the headless backend.
template <class Form>
class FormTest : public ::testing::Test {
  protected:
    // Runs the form with the user's actions inside its modal loop.
    int RunModal(std::function<void()> user) {
        hb.OnShowModal = [user](TForm&) {
            user();
            return mrNone;
        };
        return form->ShowModal();
    }

    HeadlessBackend hb;
    Form* form = nullptr;
};

}  // namespace qlx::test
