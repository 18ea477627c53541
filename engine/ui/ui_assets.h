#pragma once
// Joins the UI layer to the bundle container: the "Sprite" loader (a
// SpriteData payload over a texture of the same bundle, or a built-in
// texture), the "SpriteAtlas" loader (the atlas's sprites by name), and
// template serializers for every UI component, so UI templates go into
// bundles, built-in resources and the resource package.
//
// Template fields (every one optional):
//   RectTransform  {"anchorMin": [x,y], "anchorMax": [x,y], "pivot": [x,y],
//                   "sizeDelta": [w,h], "anchoredPosition": [x,y]}
//   Canvas         {"enabled", "renderMode": "ScreenSpaceOverlay"|"ScreenSpaceCamera",
//                   "worldCamera": path, "sortingOrder", "planeDistance"}
//   CanvasScaler   {"uiScaleMode": "ConstantPixelSize"|"ScaleWithScreenSize",
//                   "scaleFactor", "referenceResolution": [w,h], "matchWidthOrHeight"}
//   CanvasGroup    {"alpha", "interactable", "blocksRaycasts", "ignoreParentGroups"}
//   Image          {"enabled", "color": [r,g,b,a], "raycastTarget", "sprite": ref,
//                   "material": ref, "imageType": "Simple"|"Sliced"|"Tiled"|"Filled",
//                   "fillMethod": "Horizontal"|"Vertical"|"Radial360",
//                   "fillOrigin", "fillClockwise", "fillAmount", "preserveAspect"}
//   RawImage       {"enabled", "color", "raycastTarget", "texture": ref, "uvRect": [x,y,w,h]}
//   Text           {"enabled", "color", "raycastTarget", "text", "fontSize",
//                   "alignment": "UpperLeft".."LowerRight", "wrap", "truncate",
//                   "richText", "lineSpacing"}
//   controls       {"enabled", "interactable", "targetGraphic": path,
//                   "calls": [{"target": path, "method": name, "argument": text}]}
//                  plus Toggle {"isOn", "graphic": path, "group": path},
//                  Slider {"minValue", "maxValue", "wholeNumbers", "value",
//                  "direction", "fillRect": path, "handleRect": path},
//                  Scrollbar {"value", "size", "direction", "handleRect": path},
//                  InputField {"text", "textComponent": path, "placeholder": path,
//                  "characterLimit"}, Dropdown {"options": [text...], "value",
//                  "captionText": path, "itemHeight", "itemFontSize"}
//   ScrollRect     {"content", "viewport", "horizontalScrollbar",
//                   "verticalScrollbar" (paths), "horizontal", "vertical",
//                   "movementType", "inertia", "decelerationRate"}
//   layout groups  {"padding": [l,r,t,b], "childAlignment", "spacing",
//                   "childControlWidth", "childControlHeight",
//                   "childForceExpandWidth", "childForceExpandHeight"};
//                  GridLayoutGroup {"cellSize", "spacing": [x,y], "constraint",
//                   "constraintCount"}
//   AspectRatioFitter {"aspectMode", "aspectRatio"}; ToggleGroup
//                  {"allowSwitchOff"}; RectMask2D, EventSystem {"enabled"}
// Paths go from the template root's children down; references to objects
// of the tree stay inside each clone. Stored calls run through the
// callable-method registry (AnimationEventMethods), the argument as the
// event's string.
//
// Call once at start-up, on the main thread, before bundles are opened;
// calling again changes nothing.

#include <functional>
#include <string>

namespace engine {

class GameObject;
class InputField;
class Slider;

void RegisterUIAssetTypes();

// Registers a slider or input-field subclass under its own type name with
// the fields of its base (`add` makes the component on its object).
void RegisterSliderType(const std::string& typeName, std::function<Slider*(GameObject&)> add);
void RegisterInputFieldType(const std::string& typeName, std::function<InputField*(GameObject&)> add);

}  // namespace engine
