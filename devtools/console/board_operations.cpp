/*
 * Builds the table behind the board: a row ties an operation's name to its argument kind, the
 * field's first text and a lambda that calls the method of that name on the console. The macros
 * take the name once and derive both the text and the call from it, so the label, the search key
 * and the called method cannot drift apart. `CommandBoard` walks the table to draw its rows and
 * searches it by name to run one. Text reaches a lambda as typed and is converted there, after the
 * board has checked its kind.
 */
#include <string>
#include <vector>

#include "core/number_text.h"
#include "devtools/console/command_board.h"
#include "devtools/console/test_interface.h"

namespace stage {

namespace {

using Arg = BoardOperation::Arg;
using Op = BoardOperation;

// Text that is no number becomes 0. `CommandBoard::Run` refuses such text earlier, so the fallback
// matters only to code that calls `run` directly.
float Number(const std::string& a) { return static_cast<float>(ParseDouble(a).value_or(0)); }

// An operation without argument, one with a text and one with a number.
#define BOARD_NONE(NAME) Op{#NAME, Arg::None, "", [](TestInterface& c, const std::string&) { c.NAME(); }}
// The text goes on unchanged, an empty one included; splitting it is up to the operation.
#define BOARD_TEXT(NAME, FIRST) Op{#NAME, Arg::Text, FIRST, [](TestInterface& c, const std::string& a) { c.NAME(a); }}
// `NAME` must accept a float: the double that was parsed is narrowed first.
#define BOARD_NUMBER(NAME, FIRST) \
    Op{#NAME, Arg::Number, FIRST, [](TestInterface& c, const std::string& a) { c.NAME(Number(a)); }}
// Only the exact text "true" gives true, so "True" would count as false here if the board had not
// refused it before.
#define BOARD_FLAG(NAME, FIRST) \
    Op{#NAME, Arg::Flag, FIRST, [](TestInterface& c, const std::string& a) { c.NAME(a == "true"); }}

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. Names must stay unique: a search takes the first match, and the board keys its field texts
// by name.
const std::vector<BoardOperation>& BoardOperations() {
    // One line an operation, in the console's order: the role, dressing and
    // makeup, clips, camera, stickers, recording, then the texts sent
    // through CallUnity.
    static const std::vector<BoardOperation> operations = {
        BOARD_TEXT(CreateFeMale, "1"),
        BOARD_NONE(CreateMale),
        BOARD_NONE(DeleteFeMale),
        BOARD_NONE(ResetRole),
        BOARD_NONE(ChangeCloth),
        BOARD_NONE(ChangeHair),
        BOARD_NONE(TestSetDressUpCloth),
        BOARD_NONE(DestroyClothByType),
        BOARD_NUMBER(TestSetFadeOffset, "0.5"),
        BOARD_NUMBER(TestSetSkinLight, "0.5"),
        BOARD_NONE(TestSetHairColor),
        BOARD_NONE(TestSetFadeColor),
        BOARD_NONE(StartBodyAni),
        BOARD_NONE(ChangeBodyAni),
        BOARD_NONE(OnPlayUnityAni),
        BOARD_NONE(PlayPosCamersAnim),
        BOARD_NONE(OnPlayAndAddCamAni),
        BOARD_NONE(OnPlayCamAni),
        BOARD_NONE(DeleteCamAni),
        BOARD_NONE(TestCameraM),
        BOARD_NONE(TestCameraC),
        BOARD_NONE(FlowCamera),
        BOARD_NONE(NoFlowCamera),
        BOARD_FLAG(TestOpenFlowCamera, "true"),
        BOARD_NUMBER(TestSetBonePos, "0"),
        BOARD_TEXT(TestEmojiCreate, "Emoji_1#EmojiInfo1"),
        BOARD_TEXT(TestChangeText, ""),
        BOARD_NONE(TestEmojiPlay),
        BOARD_NONE(StartRecord),
        BOARD_NONE(StopRecord),
        BOARD_NONE(TestStartRecordJPG),
        BOARD_NONE(TestStopRecordJPG),
        BOARD_NONE(AddAnimation),
        BOARD_NONE(TakeScreenShot),
        BOARD_NONE(ScreenShot),
        BOARD_NONE(ShowHightLight),
        BOARD_TEXT(InitRoleInfo, "1"),
        BOARD_TEXT(TestAddUnityBodyAnimation, "4"),
        BOARD_TEXT(TestAddZKBodyAnimation, "4"),
        BOARD_TEXT(TestAddUnityHandAnimation, "hand"),
        BOARD_TEXT(TestOnPlayUnityBodyAnimation, ""),
        BOARD_TEXT(TestOnPlayZKBodyAnimation, "4"),
        BOARD_TEXT(TestOnPlayUnityHandAnimation, ""),
        BOARD_TEXT(TestSwitchScene3D, ""),
        BOARD_TEXT(TestSwitchScene2D, ""),
        BOARD_TEXT(TestSetHightLight, "5"),
        BOARD_NUMBER(TestSetRegion, "5"),
        BOARD_TEXT(TestAddCamAni, "Cam_Full_Down"),
        BOARD_TEXT(TestOnPlayCamAni, "Cam_Full_Down"),
        BOARD_NONE(TestReadyEmojiMp4Video),
        BOARD_NONE(TestReadyEmojiRecordGif),
        BOARD_NONE(TestEmojiScreenShot),
        BOARD_NONE(TestStartRecordVideo),
        BOARD_NONE(TestStopRecordVideo),
        BOARD_NUMBER(TestSetPermStrength, "0.5"),
        BOARD_NUMBER(TestSetPermFrequency, "0.5"),
        BOARD_NUMBER(TestSetDyeStrength, "0.5"),
        BOARD_TEXT(TestSetDyeRegion, ""),
        BOARD_TEXT(TestSetUserName, ""),
        BOARD_TEXT(TestSwitchForeground, ""),
    };
    return operations;
}

}  // namespace stage
