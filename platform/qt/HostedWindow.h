#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/base/Types.h"

// The host window of a hosted run, seen from the X server. No Qt header here,
// so app/ can use it.
namespace qlx {

// The root window of the default screen; 0 when no display can be opened.
std::uintptr_t RootWindowId();

// Watches a host window while it lives: onResize runs on the GUI thread with
// the new size whenever the window's size changes, and the process ends
// (exit code 0) once the window is gone. Polled four times a second, so
// both are seen within a second.
class HostWindowWatch {
  public:
    HostWindowWatch(std::uintptr_t window, TSize fitted, std::function<void(TSize)> onResize);
    ~HostWindowWatch();
    HostWindowWatch(const HostWindowWatch&) = delete;
    HostWindowWatch& operator=(const HostWindowWatch&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qlx
