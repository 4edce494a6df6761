/*
 * Maps the six timetable slots onto INI sections exam1 to exam6. write converts every slot in use
 * to integers before opening the file, and read turns each section present back into box texts.
 * merged and withTwoDigitZeroMinutes then adjust the box texts after an import.
 */
#include "timetable/TimetableFile.h"

#include "platform/IniFile.h"

namespace {

QString sectionName(int slotIndex)
{
    // Slot indices count from 0 and section names from 1, so index 0 is exam1.
    return QStringLiteral("exam%1").arg(slotIndex + 1);
}

QString defaultSubject(int slotIndex)
{
    static const std::array<QString, SlotCount> names
        = { QStringLiteral("科目一"), QStringLiteral("科目二"), QStringLiteral("科目三"),
              QStringLiteral("科目四"), QStringLiteral("科目五"), QStringLiteral("科目六") };
    // slotIndex must be 0 to 5.
    return names[slotIndex];
}

const QString ExamNameKey = QStringLiteral("examname");
const QString HourKey = QStringLiteral("hour");
const QString MinuteKey = QStringLiteral("minute");
const QString DurationKey = QStringLiteral("duration");

struct SlotValues
{
    QString subject;
    int hour;
    int minute;
    int duration;
};

} // namespace

namespace TimetableFile {

QString withIniExtension(const QString& fileName)
{
    const qsizetype lastSeparator = fileName.lastIndexOf(QLatin1Char('/'));
    // The dot is looked for only after the last '/', so "dir.v2/exam" gives "dir.v2/exam.ini"
    // while "exam.old" is kept. A name ending in a dot also counts as having an extension.
    if (fileName.indexOf(QLatin1Char('.'), lastSeparator + 1) >= 0)
        return fileName;
    return fileName + QStringLiteral(".ini");
}

void write(const QString& path, const TimetableTexts& texts)
{
    // Convert every slot first, so that a text that is no number leaves the file untouched.
    std::array<std::optional<SlotValues>, SlotCount> values;
    for (int k = 0; k < SlotCount; ++k) {
        const SlotTexts& slot = texts[k];
        if (SlotRules::inUse(slot)) {
            values[k] = SlotValues { slot.subject, SlotRules::toInteger(slot.hour),
                SlotRules::toInteger(slot.minute), SlotRules::toInteger(slot.duration) };
        }
    }
    IniFile ini(path);
    for (int k = 0; k < SlotCount; ++k) {
        // Slots not in use are skipped, so no section is written for them.
        if (!values[k])
            continue;
        const QString section = sectionName(k);
        ini.writeString(section, ExamNameKey, values[k]->subject);
        ini.writeInteger(section, HourKey, values[k]->hour);
        ini.writeInteger(section, MinuteKey, values[k]->minute);
        ini.writeInteger(section, DurationKey, values[k]->duration);
    }
}

ImportedSlots read(const QString& path)
{
    const IniFile ini(path);
    ImportedSlots imported;
    for (int k = 0; k < SlotCount; ++k) {
        const QString section = sectionName(k);
        if (!ini.sectionExists(section))
            continue;
        // The integers are read as numbers and turned back into decimal text, so the boxes always
        // receive a plain integer such as "0" or "45".
        imported[k] = SlotTexts { ini.readString(section, ExamNameKey, defaultSubject(k)),
            QString::number(ini.readInteger(section, HourKey, 0)),
            QString::number(ini.readInteger(section, MinuteKey, 0)),
            QString::number(ini.readInteger(section, DurationKey, 0)) };
    }
    return imported;
}

TimetableTexts merged(TimetableTexts texts, const ImportedSlots& imported)
{
    for (int k = 0; k < SlotCount; ++k) {
        if (imported[k])
            texts[k] = *imported[k];
    }
    return texts;
}

TimetableTexts withTwoDigitZeroMinutes(TimetableTexts texts)
{
    for (SlotTexts& slot : texts) {
        if (slot.minute == QLatin1String("0"))
            slot.minute = QStringLiteral("00");
    }
    return texts;
}

} // namespace TimetableFile
