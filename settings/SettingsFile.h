#pragma once

#include <QString>
#include <array>

class IniFile;
struct BroadcastFields;

// The settings file "auto.ini": section "info" for global settings and one mode profile "info<mode>" per exam mode.
namespace SettingsFile {

inline constexpr const char* FileName = "auto.ini";
inline constexpr const char* GlobalSection = "info";
QString path(const QString& programDir);
// "info" followed by the mode number in decimal, for any number.
QString profileSection(int mode);

QString defaultSchoolName();

// One mode profile as stored, with its defaults applied.
struct Profile {
    int n1 = 8, n2 = 6, n3 = 3, n4 = 15, n5 = 15, n8 = 4;
    bool f1 = true, f2 = true, f3 = true, f4 = false, f5 = true, f8 = true;
    bool fringing = true;
    std::array<QString, 8> texts; // str01 .. str08, trailing blanks dropped
};
Profile readProfile(const IniFile& ini, int mode);

// Start-up: schoolname, nsound and exammode from "info", then the profile of that mode into the fields.
void loadAtStartup(const IniFile& ini, BroadcastFields& fields);
// Reads "totalnum" (default 0), adds one and writes it back; returns the new count. Throws ProgramError.
int countStart(IniFile& ini);
// The Exit button stores the selected voice set. Throws ProgramError.
void storeVoice(IniFile& ini, int nsound);

} // namespace SettingsFile
