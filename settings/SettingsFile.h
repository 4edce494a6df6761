#pragma once

#include <QString>
#include <array>

class IniFile;
class ExamRun;
struct BroadcastFields;

// The settings file "auto.ini": section "info" for global settings and one mode profile "info<mode>" per exam
// mode.
namespace SettingsFile {

inline constexpr const char* FileName = "auto.ini";
inline constexpr const char* GlobalSection = "info";
QString path(const QString& programDir);
// "info" followed by the mode number in decimal, for any number.
QString profileSection(int mode);

QString defaultSchoolName();

// One mode profile as stored, with its defaults applied.
struct Profile
{
    int n1 = 8, n2 = 6, n3 = 3, n4 = 15, n5 = 15, n8 = 4;
    bool f1 = true, f2 = true, f3 = true, f4 = false, f5 = true, f8 = true;
    bool fringing = true;
    std::array<QString, 8> texts; // str01 .. str08, trailing blanks dropped
};
Profile readProfile(const IniFile& ini, int mode);

// A voice code outside the seven voice sets (a hand-edited file) is the female voice wherever it is read,
// sounded or written back.
int voiceCode(int code);

// Start-up: schoolname, nsound and exammode from "info", then the profile of that mode into the fields.
void loadAtStartup(const IniFile& ini, BroadcastFields& fields);
// Start-up of a run: loadAtStartup, then the saved voice selected (the female voice for text to speech when
// there is no speech engine).
void startUp(const IniFile& ini, ExamRun& run);
// Reads "totalnum" (default 0), adds one and writes it back; returns the new count. Throws ProgramError.
int countStart(IniFile& ini);
// The Exit button stores the selected voice set. Throws ProgramError.
void storeVoice(IniFile& ini, int nsound);

// The room screens' web service: section "roomscreen", keys "enabled" (0/1) and "port". A port outside
// 1…65535 reads as the default.
struct RoomScreen
{
    bool enabled = false;
    int port = 8700;
};
RoomScreen readRoomScreen(const IniFile& ini);
// Throws ProgramError.
void storeRoomScreen(IniFile& ini, const RoomScreen& roomScreen);

// The settings window's profile load reads the school name with the start-up default.
QString readSchoolName(const IniFile& ini);

// The settings window's controls as its save writes them.
struct WindowValues
{
    int mode = 2; // the ticked exam mode
    std::array<QString, 6> minutes; // the minutes boxes' texts for n1, n2, n3, n4, n5, n8
    std::array<bool, 7> switches {}; // f1, f2, f3, f4, f5, f8, fringing
    QString voiceCaption; // the voice-type list's text
    QString schoolName;
    std::array<QString, 8> texts; // str01 .. str08
};

enum class SaveResult { Saved, NoSchoolName };

// The settings window's save. Nothing is written without a school name. Otherwise, in this order: exammode,
// then in the profile of that mode n1, n2, n3, n4, n5, n8 (each box converted as a strict whole number just
// before its write), f1 .. f5, f8, fringing; nsound and schoolname in "info"; the title; the switches into
// the fields; and, only for text to speech, str01 .. str08 to the file and the fields. sectionName follows
// the profile written. Throws ProgramError (a box that is not a whole number, a write refused): the keys
// before it stay written and nothing after it happens.
SaveResult saveWindow(IniFile& ini, ExamRun& run, const WindowValues& values, QString& sectionName);

} // namespace SettingsFile
