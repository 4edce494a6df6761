/*
 * Reads and writes the program's INI settings and copies them into the run's BroadcastFields.
 * Global values sit in the section named by GlobalSection: school name, voice, exam mode and start
 * count. Each exam mode has its own profile section of minutes, switches and eight texts, and the
 * room screens use "roomscreen". startUp() loads everything into a run. saveWindow() writes a
 * window's values to the file and to the fields together.
 */
#include "settings/SettingsFile.h"

#include "engine/Catalogue.h"
#include "engine/ExamRun.h"
#include "engine/Fields.h"
#include "platform/IniFile.h"
#include "timetable/SlotRules.h"

namespace SettingsFile {

namespace {
    const QString info = QString::fromLatin1(GlobalSection);

    QString textKey(int n)
    {
        // For n from 1 to 8, this gives "str01" to "str08".
        return QStringLiteral("str0%1").arg(n);
    }

    // These tables run in parallel. Index i of minuteKeys is the INI key for minuteFields[i], and
    // switchKeys pairs with switchFields the same way, the seventh entry being fringing.
    const char* const minuteKeys[6] = { "n1", "n2", "n3", "n4", "n5", "n8" };
    const char* const switchKeys[7] = { "f1", "f2", "f3", "f4", "f5", "f8", "fringing" };
    int BroadcastFields::*const minuteFields[6] = {
        &BroadcastFields::n1,
        &BroadcastFields::n2,
        &BroadcastFields::n3,
        &BroadcastFields::n4,
        &BroadcastFields::n5,
        &BroadcastFields::n8,
    };
    bool BroadcastFields::*const switchFields[7] = {
        &BroadcastFields::f1,
        &BroadcastFields::f2,
        &BroadcastFields::f3,
        &BroadcastFields::f4,
        &BroadcastFields::f5,
        &BroadcastFields::f8,
        &BroadcastFields::fringing,
    };
} // namespace

QString path(const QString& programDir)
{
    return programDir + QLatin1Char('/') + QLatin1String(FileName);
}

QString profileSection(int mode)
{
    // Mode 2 gives GlobalSection followed by "2".
    return info + QString::number(mode);
}

QString defaultSchoolName()
{
    return QStringLiteral("雁汀县第二中学");
}

Profile readProfile(const IniFile& ini, int mode)
{
    const QString p = profileSection(mode);
    // A default Profile supplies the fallback for each number and switch missing from the file.
    Profile profile;
    profile.n1 = ini.readInteger(p, QStringLiteral("n1"), profile.n1);
    profile.n2 = ini.readInteger(p, QStringLiteral("n2"), profile.n2);
    profile.n3 = ini.readInteger(p, QStringLiteral("n3"), profile.n3);
    profile.n4 = ini.readInteger(p, QStringLiteral("n4"), profile.n4);
    profile.n5 = ini.readInteger(p, QStringLiteral("n5"), profile.n5);
    profile.n8 = ini.readInteger(p, QStringLiteral("n8"), profile.n8);
    profile.f1 = ini.readBool(p, QStringLiteral("f1"), profile.f1);
    profile.f2 = ini.readBool(p, QStringLiteral("f2"), profile.f2);
    profile.f3 = ini.readBool(p, QStringLiteral("f3"), profile.f3);
    profile.f4 = ini.readBool(p, QStringLiteral("f4"), profile.f4);
    profile.f5 = ini.readBool(p, QStringLiteral("f5"), profile.f5);
    profile.f8 = ini.readBool(p, QStringLiteral("f8"), profile.f8);
    for (int n = 1; n <= 8; ++n)
        profile.texts[n - 1] = ini.readString(p, textKey(n), Catalogue::defaultText(n));
    profile.fringing = ini.readBool(p, QStringLiteral("fringing"), profile.fringing);
    return profile;
}

int voiceCode(int code)
{
    // A code the catalogue does not know is replaced by FemaleCode.
    return Catalogue::positionOfCode(code) >= 0 ? code : Catalogue::FemaleCode;
}

void loadAtStartup(const IniFile& ini, BroadcastFields& fields)
{
    fields.schoolname = readSchoolName(ini);
    fields.nsound = voiceCode(ini.readInteger(info, QStringLiteral("nsound"), Catalogue::FemaleCode));
    // With no stored mode, the profile for mode 1 is loaded.
    fields.exammode = ini.readInteger(info, QStringLiteral("exammode"), 1);
    const Profile profile = readProfile(ini, fields.exammode);
    fields.n1 = profile.n1;
    fields.n2 = profile.n2;
    fields.n3 = profile.n3;
    fields.n4 = profile.n4;
    fields.n5 = profile.n5;
    fields.n8 = profile.n8;
    fields.f1 = profile.f1;
    fields.f2 = profile.f2;
    fields.f3 = profile.f3;
    fields.f4 = profile.f4;
    fields.f5 = profile.f5;
    fields.f8 = profile.f8;
    for (int n = 1; n <= 8; ++n)
        fields.text(n) = profile.texts[n - 1];
    fields.fringing = profile.fringing;
}

void startUp(const IniFile& ini, ExamRun& run)
{
    BroadcastFields& fields = run.fields();
    loadAtStartup(ini, fields);
    const int saved = fields.nsound;
    // A saved TTS voice is replaced by the female voice when fttsright is false.
    run.selectVoice(saved == Catalogue::TtsCode && !fields.fttsright ? Catalogue::FemaleCode : saved);
}

int countStart(IniFile& ini)
{
    // On the first start the key is missing, so it reads 0, then stores and returns 1.
    const int count = ini.readInteger(info, QStringLiteral("totalnum"), 0) + 1;
    ini.writeInteger(info, QStringLiteral("totalnum"), count);
    return count;
}

void storeVoice(IniFile& ini, int nsound)
{
    ini.writeInteger(info, QStringLiteral("nsound"), voiceCode(nsound));
}

RoomScreen readRoomScreen(const IniFile& ini)
{
    const QString section = QStringLiteral("roomscreen");
    RoomScreen roomScreen;
    roomScreen.enabled = ini.readBool(section, QStringLiteral("enabled"), roomScreen.enabled);
    const int port = ini.readInteger(section, QStringLiteral("port"), roomScreen.port);
    // A port outside 1 to 65535, such as 0 or 70000, leaves the default in place.
    if (port >= 1 && port <= 65535)
        roomScreen.port = port;
    return roomScreen;
}

void storeRoomScreen(IniFile& ini, const RoomScreen& roomScreen)
{
    const QString section = QStringLiteral("roomscreen");
    ini.writeBool(section, QStringLiteral("enabled"), roomScreen.enabled);
    ini.writeInteger(section, QStringLiteral("port"), roomScreen.port);
}

QString readSchoolName(const IniFile& ini)
{
    return ini.readString(info, QStringLiteral("schoolname"), defaultSchoolName());
}

SaveResult saveWindow(IniFile& ini, ExamRun& run, const WindowValues& values, QString& sectionName)
{
    // Nothing is written to the file or the fields when the school name is empty.
    if (values.schoolName.isEmpty())
        return SaveResult::NoSchoolName;
    BroadcastFields& fields = run.fields();

    ini.writeInteger(info, QStringLiteral("exammode"), values.mode);
    fields.exammode = values.mode;
    // sectionName tells the caller which profile section was written.
    sectionName = profileSection(values.mode);

    // Each minute is converted once and used for both the file and the field, so the two agree.
    std::array<int, 6> minutes {};
    for (size_t i = 0; i < minutes.size(); ++i) {
        minutes[i] = SlotRules::toInteger(values.minutes[i]);
        ini.writeInteger(sectionName, QLatin1String(minuteKeys[i]), minutes[i]);
    }
    for (size_t i = 0; i < minutes.size(); ++i)
        fields.*minuteFields[i] = minutes[i];

    for (size_t i = 0; i < values.switches.size(); ++i)
        ini.writeBool(sectionName, QLatin1String(switchKeys[i]), values.switches[i]);
    ini.writeInteger(
        info, QStringLiteral("nsound"), voiceCode(Catalogue::codeOfCaption(values.voiceCaption)));
    ini.writeString(info, QStringLiteral("schoolname"), values.schoolName);
    run.retitle(values.schoolName);
    for (size_t i = 0; i < values.switches.size(); ++i)
        fields.*switchFields[i] = values.switches[i];

    // The texts are stored only when the chosen voice is the TTS one. Otherwise the file and the
    // fields keep their current texts.
    if (values.voiceCaption == Catalogue::captionOfCode(Catalogue::TtsCode)) {
        for (int n = 1; n <= 8; ++n)
            ini.writeString(sectionName, textKey(n), values.texts[n - 1]);
        for (int n = 1; n <= 8; ++n)
            fields.text(n) = values.texts[n - 1];
    }
    return SaveResult::Saved;
}

} // namespace SettingsFile
