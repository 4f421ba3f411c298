// Unit Res: the program's resource strings. Each is read at the moment of use
// from the current resource module (the language module when one is loaded,
// else the built-in English table), so a language module translates them all.
#pragma once

#include <QString>

namespace velmo::app {

// A resource string by its name; a misspelt name does not compile.
struct ResStringId {
    const char* name;
};

inline constexpr ResStringId _Str_Error{"_Str_Error"};
inline constexpr ResStringId _Str_NotEnough_Space{"_Str_NotEnough_Space"};
inline constexpr ResStringId _Str_File_Denied{"_Str_File_Denied"};
inline constexpr ResStringId _Str_Close_Player{"_Str_Close_Player"};
inline constexpr ResStringId _Str_Cannot_Delete{"_Str_Cannot_Delete"};
inline constexpr ResStringId _Str_Try_Again{"_Str_Try_Again"};
inline constexpr ResStringId _Str_RegDevNotification_failed{"_Str_RegDevNotification_failed"};
inline constexpr ResStringId _Str_Registration{"_Str_Registration"};
inline constexpr ResStringId _Str_Full_Disk{"_Str_Full_Disk"};
inline constexpr ResStringId _Str_File_Limit{"_Str_File_Limit"};
inline constexpr ResStringId _Str_Registering_Device{"_Str_Registering_Device"};
inline constexpr ResStringId _Str_Folder_NotExit{"_Str_Folder_NotExit"};
inline constexpr ResStringId _Str_TurnOn{"_Str_TurnOn"};
inline constexpr ResStringId _Str_FileSaved{"_Str_FileSaved"};
inline constexpr ResStringId _Str_SavingFile{"_Str_SavingFile"};
inline constexpr ResStringId _Str_No_Audio{"_Str_No_Audio"};
inline constexpr ResStringId _Str_SavePic{"_Str_SavePic"};
inline constexpr ResStringId _Str_SaveVid{"_Str_SaveVid"};
inline constexpr ResStringId _Str_SaveAud{"_Str_SaveAud"};
inline constexpr ResStringId _Str_Select_Folder{"_Str_Select_Folder"};
inline constexpr ResStringId _Str_Settings{"_Str_Settings"};

// Every resource string of the unit, in the order above.
inline constexpr ResStringId kAllResStrings[] = {
    _Str_Error,
    _Str_NotEnough_Space,
    _Str_File_Denied,
    _Str_Close_Player,
    _Str_Cannot_Delete,
    _Str_Try_Again,
    _Str_RegDevNotification_failed,
    _Str_Registration,
    _Str_Full_Disk,
    _Str_File_Limit,
    _Str_Registering_Device,
    _Str_Folder_NotExit,
    _Str_TurnOn,
    _Str_FileSaved,
    _Str_SavingFile,
    _Str_No_Audio,
    _Str_SavePic,
    _Str_SaveVid,
    _Str_SaveAud,
    _Str_Select_Folder,
    _Str_Settings,
};

// The text of a resource string from the current resource module; empty
// when it cannot be loaded.
QString LoadResString(ResStringId id);

}  // namespace velmo::app
