// Timetable files: import into the six slots; then the first imported slot alone is exported into the same
// file and the file imported again: that slot comes back, and every other section stays as it was.

#include "fuzz/FuzzSupport.h"

#include "platform/TextFile.h"
#include "timetable/SlotRules.h"
#include "timetable/TimetableFile.h"

#include <algorithm>

namespace {

bool isNumber(const QString& text)
{
    const auto value = SlotRules::readInteger(text);
    return value && QString::number(*value) == text;
}

// What an INI read gives for a stored text: blanks around it and one pair of enclosing quotes go.
QString asReadBack(const QString& written)
{
    QStringView text(written);
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        text = text.sliced(1, text.size() - 2);
    return text.toString();
}

bool fitsEncoding(const QString& text, TextEncoding encoding)
{
    return TextFile::decodeAs(TextFile::encodeAs(text, encoding), encoding) == text;
}

bool sameSlot(const SlotTexts& a, const SlotTexts& b)
{
    return a.subject == b.subject && a.hour == b.hour && a.minute == b.minute && a.duration == b.duration;
}

void checkImported(const TimetableFile::ImportedSlots& imported)
{
    for (const auto& slot : imported) {
        if (!slot)
            continue;
        LZ_FUZZ_CHECK(slot->subject.size() <= 2047);
        LZ_FUZZ_CHECK(isNumber(slot->hour) && isNumber(slot->minute) && isNumber(slot->duration));
    }
    const TimetableTexts texts = TimetableFile::withTwoDigitZeroMinutes(TimetableFile::merged({}, imported));
    for (int k = 0; k < SlotCount; ++k) {
        LZ_FUZZ_CHECK(SlotRules::inUse(texts[k]) == imported[k].has_value());
        if (imported[k])
            LZ_FUZZ_CHECK(
                texts[k].minute == (imported[k]->minute == u"0"_qs ? u"00"_qs : imported[k]->minute));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Fuzz::ScratchFile file(u"exam.ini"_qs);
    const QByteArray bytes = Fuzz::bytes(data, size);
    file.put(bytes);

    const TimetableFile::ImportedSlots imported = TimetableFile::read(file.path());
    checkImported(imported);

    const auto first
        = std::find_if(imported.begin(), imported.end(), [](const auto& slot) { return slot.has_value(); });
    if (first == imported.end())
        return 0;
    const auto exportedSlot = first - imported.begin();
    TimetableTexts texts;
    texts[exportedSlot]
        = TimetableFile::withTwoDigitZeroMinutes(TimetableFile::merged({}, imported))[exportedSlot];
    TimetableFile::write(file.path(), texts);

    // Replacing the one malformed value of a file can make it valid UTF-8; the rest then reads differently.
    const TextEncoding encoding = TextFile::detectEncoding(bytes);
    if (TextFile::detectEncoding(file.content()) != encoding)
        return 0;
    const TimetableFile::ImportedSlots again = TimetableFile::read(file.path());
    for (int k = 0; k < SlotCount; ++k) {
        LZ_FUZZ_CHECK(again[k].has_value() == imported[k].has_value());
        if (!imported[k])
            continue;
        if (k != exportedSlot) {
            LZ_FUZZ_CHECK(sameSlot(*again[k], *imported[k]));
            continue;
        }
        LZ_FUZZ_CHECK(again[k]->hour == imported[k]->hour);
        LZ_FUZZ_CHECK(again[k]->minute == imported[k]->minute);
        LZ_FUZZ_CHECK(again[k]->duration == imported[k]->duration);
        if (fitsEncoding(imported[k]->subject, encoding))
            LZ_FUZZ_CHECK(again[k]->subject == asReadBack(imported[k]->subject));
    }
    return 0;
}
