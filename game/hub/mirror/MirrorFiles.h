// The files the mirror and its face-photo screen open.
#pragma once

namespace MirrorFiles {
// Holds path strings as inline constants, so source files that include the header share one object
// for each. CSignIn spells out several of the same paths itself, so a renamed data file has to be
// changed there too.
inline constexpr const char kGameDatabase[] = "Data\\General\\LxData.vdb";
inline constexpr const char kSharedPictures[] = "Data\\General\\LxData.pxt";
inline constexpr const char kPictures[] = "Data\\PrincessMirror\\PrincessMirrorGI.pxt";
inline constexpr const char kEffects[] = "Data\\PrincessMirror\\PrincessMirrorSFX.pxt";
inline constexpr const char kVoices[] = "Data\\PrincessMirror\\PrincessMirrorVOF.pxt";
inline constexpr const char kScreens[] = "Data\\PrincessMirror\\PrincessMirrorGI.vdb";
inline constexpr const char kFacePictures[] = "Data\\Main\\MainGI.pxt";
inline constexpr const char kFaceScreens[] = "Data\\Main\\MainGI.vdb";
}  // namespace MirrorFiles
