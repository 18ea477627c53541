/*
 * Empties a clothes record by walking a hand-written list of pointers to its name fields; a field
 * added to the class must be added there too.
 */
#include "avatar/dressing/clothes_data.h"

namespace avatar {

void ClothesData::CleanInfo() {
    for (Name* field : {&Hair,     &UpCloth,     &DownCloth,  &Socks,       &Shoes,        &Suit,
                        &Dress,    &Hat,         &Gloves,     &OrnEye,      &OrnMouth,     &OrnEar,
                        &OrnWaist, &OrnShoulder, &OrnBack,    &OrnLeftHand, &RightShouXin, &LeftShouXin,
                        &OrnBoZi,  &OrnRightHand, &OrnMianJu, &OrnHead}) {
        field->reset();
    }
}

}  // namespace avatar
