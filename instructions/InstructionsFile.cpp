/*
 * Loads the exam rules into the editor and saves them back, remembering the encoding of the last
 * successful read so that a save keeps it unless GBK cannot hold the text. read() refuses folders,
 * files over maxBytes and text holding a NUL, and turns every line break into '\n'; write() turns
 * '\n' back into CR LF and picks the encoding through encodingFor().
 */
#include "instructions/InstructionsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

QString InstructionsFile::fileName()
{
    return QStringLiteral("考试须知.txt");
}

QString InstructionsFile::defaultPath(const QString& programDir)
{
    return QDir(programDir).filePath(fileName());
}

QStringList InstructionsFile::defaultLines()
{
    return {
        QStringLiteral("各位考生请注意，现在播放考试须知。"),
        QStringLiteral("一、考试开始前15 分钟考生进入规定考场对号入座,不得随意换座"),
        QStringLiteral("位。"),
        QStringLiteral("二、考试开始指令发出后,考生才能开始答卷,否则酌情扣除分数。"),
        QStringLiteral("三、参加闭卷考试考生在入场时除携带必要的文具外,不准携带其他"),
        QStringLiteral("物品(如 与考试有关的书籍、资料、笔记本和有字的草稿纸等,以及"),
        QStringLiteral("具有收录、储存、记忆、通讯功能的电子工具,（如手机、电话手表"),
        QStringLiteral("，电子词典、计算器等)。已携带 入场的物品应按指定位置存放或"),
        QStringLiteral("交由监考老师保管。否则一旦发现,无论有无使用 都按作弊处理。"),
        QStringLiteral("四、参加开卷考试的考生除携带必要的文具外,可携带该考试科目规"),
        QStringLiteral("定允许的 相关资料。"),
        QStringLiteral("五、考生进入考场前必须关闭各种通讯工具并上交到监考老师处保"),
        QStringLiteral("管。"),
        QStringLiteral("六、考试开始30 分钟后,考生停止进入考场(听力考试开始至结束,考"),
        QStringLiteral("生不得 进出考场)。"),
        QStringLiteral("七、考生领到试卷后,应清点试卷是否齐全,检查试卷有无缺损、错印"),
        QStringLiteral("等情 况,若发现试卷差错应举手向监考人员报告。 8、考生在答卷前"),
        QStringLiteral(",在试卷密封线 内填写指定内容(如姓名、学号等)"),
        QStringLiteral("八、严格服从考场监督人员的管理，自觉遵守考场纪律。"),
    };
}

QString InstructionsFile::defaultText()
{
    return defaultLines().join(u'\n');
}

InstructionsFile::ReadResult InstructionsFile::read(const QString& path)
{
    const auto failure = [&path](const QString& reason) {
        return ReadResult { std::nullopt, QStringLiteral("无法读取文件“%1”：%2").arg(path, reason) };
    };
    const QString notText = QStringLiteral("不是文本文件");
    const QFileInfo info(path);
    // A path that does not exist passes both checks (its size reads as 0) and fails inside
    // TextFile::read, which gives the reason.
    if (info.exists() && !info.isFile())
        return failure(notText);
    // Checked before reading, so that a huge file costs nothing.
    if (info.size() > maxBytes)
        return failure(QStringLiteral("文件太大（超过 1 MB）"));

    QString reason;
    const std::optional<DecodedText> decoded = TextFile::read(path, &reason);
    if (!decoded)
        return failure(reason);
    // No text holds a NUL; binary data nearly always does.
    if (decoded->text.contains(QChar(u'\0')))
        return failure(notText);

    // Only a successful read changes the encoding; after a failed one, write() keeps the previous
    // file's.
    m_encoding = decoded->encoding;
    QString text = decoded->text;
    // CR LF must be replaced first: replacing the lone CR first would turn each CR LF into two
    // breaks with an empty line between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return { text, {} };
}

void InstructionsFile::write(const QString& path, const QString& editorText) const
{
    QString text = editorText;
    text.replace(u'\n', QStringLiteral("\r\n"));
    TextFile::write(path, text, encodingFor(text));
}

TextEncoding InstructionsFile::encodingFor(const QString& text) const
{
    // UTF-8, UTF-8 with a mark and UTF-16 files are written back in their own encoding, whatever
    // the text.
    if (m_encoding != TextEncoding::Gbk)
        return m_encoding;
    QStringEncoder gbk("GBK", QStringConverter::Flag::Stateless);
    const QByteArray encoded = gbk.encode(text); // converts only when the result is taken
    Q_UNUSED(encoded);
    // The trial encoding only sets the error flag; one character outside GBK sends the whole file
    // to UTF-8 with a byte-order mark.
    return gbk.hasError() ? TextEncoding::Utf8Bom : TextEncoding::Gbk;
}

QString InstructionsFile::readingText(const QString& editorText)
{
    QString text = editorText;
    // "第一行\n第二行" becomes "第一行第二行", so a sentence split across lines is read as one.
    text.remove(u'\n');
    return text;
}
