#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace Branding {

inline QString applicationTitle()
{
    return QStringLiteral("岚钟考试自动广播系统");
}

// "微软雅黑" where installed, else a CJK font that exists here.
inline QFont yaHei(int pixelSize, bool bold = true)
{
    QFont font;
    static const QStringList families = QStringList()
        << QStringLiteral("微软雅黑") << QStringLiteral("Microsoft YaHei")
        << QStringLiteral("WenQuanYi Micro Hei") << QStringLiteral("Noto Sans CJK SC");
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace Branding
