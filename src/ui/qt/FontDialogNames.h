#pragma once
// Object names of the Qt font dialog's window and controls, for whoever needs to find them.

namespace FontDialogNames {
constexpr const char* window = "fontDialog";
constexpr const char* faceEdit = "faceEdit";
constexpr const char* faceList = "faceList";
constexpr const char* styleEdit = "styleEdit";
constexpr const char* styleList = "styleList";
constexpr const char* sizeEdit = "sizeEdit";
constexpr const char* sizeList = "sizeList";
constexpr const char* strikeOutCheck = "strikeOutCheck";
constexpr const char* underlineCheck = "underlineCheck";
constexpr const char* colorList = "colorList";
constexpr const char* scriptList = "scriptList";
constexpr const char* sample = "sample";
constexpr const char* okButton = "okButton";
constexpr const char* cancelButton = "cancelButton";
} // namespace FontDialogNames
