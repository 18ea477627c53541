#pragma once
// HotFixHelper: the scene-component singleton that hosts per-frame routines
// for code that has no behaviour of its own (the progress pollers now; the
// animation command layer later). Its routines end with its object.

#include "core/singleton.h"

namespace stage {

class HotFixHelper final : public MonoSingleton<HotFixHelper> {
    ENGINE_COMPONENT(HotFixHelper)
public:
    HotFixHelper() = default;
    // A reusable wait for the script module's routines; despite its name it
    // is a 0-second wait, so it resumes at the next frame.
    engine::WaitForSeconds waitForOneSecond() const noexcept { return m_waitForOneSecond; }

private:
    engine::WaitForSeconds m_waitForOneSecond{0.f};
};

// IEnumeratorHelper: one shared "next frame" wait for per-frame routines
// (made as a 0-second wait, so it resumes at the next frame).
class IEnumeratorHelper final : public MonoSingleton<IEnumeratorHelper> {
    ENGINE_COMPONENT(IEnumeratorHelper)
public:
    IEnumeratorHelper() = default;
    engine::WaitForSeconds waitForOneSecond() const noexcept { return m_waitForOneSecond; }

private:
    engine::WaitForSeconds m_waitForOneSecond{0.f};
};

}  // namespace stage
