#pragma once
// CCTestController_2D: the role test panel of the 2D development scenes.
//
// Everything of CCTestController, with two differences: the default
// creation (neither the template nor a named record chosen) makes 2D role
// "1" from a record naming only the id and the model, and two more buttons
// play one of the five animations at random, looping, and load the
// three-name animation list. Both buttons act on role "1" whatever
// `roleID` holds. The 2D managers are reached through the consoles'
// targets (TestInterface::targets()). Main thread only.

#include <string>
#include <vector>

#include "devtools/panels/role_test_panel.h"
#include "engine/core/random.h"

namespace stage {

class CCTestController_2D : public CCTestController {
    ENGINE_COMPONENT(CCTestController_2D)
public:
    CCTestController_2D() = default;
    CCTestController_2D(const CCTestController_2D& o) : CCTestController(o), arr(o.arr) {}

    std::vector<std::string> arr{"a_01_idle1", "a_02_idle2", "a_03_stop", "a_04_skill", "a_05_lose"};
    // The index source of OnChangeClothButtonClick (clock-seeded; tests seed it).
    engine::Random random;

    // One of `arr`, drawn anew each click, looping on role "1".
    void OnChangeClothButtonClick();
    // The list "a_01_idle1", "a_02_idle2", "a_03_stop" on role "1".
    void OnStopAnimButtonClick();

protected:
    void Init() override;
    bool CreateDefaultRole() override;
};

}  // namespace stage
