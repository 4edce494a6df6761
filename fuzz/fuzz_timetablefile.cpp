// Timetable files: import into the six slots. A slot the file has a section for comes in use with whole
// numbers that read back as themselves; the other slots keep their texts; a minute "0" shows as "00". Writing
// is fuzzed through fuzz_inifile: the export is INI writes and nothing else.

#include "fuzz/FuzzSupport.h"

#include "timetable/SlotRules.h"
#include "timetable/TimetableFile.h"

namespace {

bool isNumber(const QString& text)
{
    const auto value = SlotRules::readInteger(text);
    return value && QString::number(*value) == text;
}

bool sameSlot(const SlotTexts& a, const SlotTexts& b)
{
    return a.subject == b.subject && a.hour == b.hour && a.minute == b.minute && a.duration == b.duration;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Fuzz::ScratchFile file(u"exam.ini"_qs);
    file.put(Fuzz::bytes(data, size));

    const TimetableFile::ImportedSlots imported = TimetableFile::read(file.path());
    for (const auto& slot : imported) {
        if (!slot)
            continue;
        LZ_FUZZ_CHECK(slot->subject.size() <= 2047);
        LZ_FUZZ_CHECK(!slot->subject.contains(u'\r') && !slot->subject.contains(u'\n'));
        LZ_FUZZ_CHECK(isNumber(slot->hour) && isNumber(slot->minute) && isNumber(slot->duration));
    }

    TimetableTexts typed;
    typed.fill(SlotTexts { u"语文"_qs, u"8"_qs, u"0"_qs, u""_qs });
    const TimetableTexts texts
        = TimetableFile::withTwoDigitZeroMinutes(TimetableFile::merged(typed, imported));
    for (int k = 0; k < SlotCount; ++k) {
        SlotTexts expected = imported[k] ? *imported[k] : typed[k];
        if (expected.minute == u"0"_qs)
            expected.minute = u"00"_qs;
        LZ_FUZZ_CHECK(sameSlot(texts[k], expected));
        LZ_FUZZ_CHECK(SlotRules::inUse(texts[k]) == imported[k].has_value());
    }
    return 0;
}
