/*
 * Holds the bottom panel's slogan list and draws a slogan, and a colour for it, from the caller's
 * generator.
 */
#include "countdown/Slogans.h"

#include <QRandomGenerator>

namespace Slogans {

const QStringList& all()
{
    static const QStringList slogans {
        QStringLiteral("严肃考试纪律，杜绝考试作弊。"),
        QStringLiteral("用心看卷，专心答题，细心复查。"),
        QStringLiteral("认认真真考试，堂堂正正做人。"),
        QStringLiteral("文明考试、公平竞争。"),
        QStringLiteral("沉着冷静，发挥最佳水平"),
        QStringLiteral("自信自强，考出优异成绩。"),
        QStringLiteral("冷静分析，沉着应考，考出真实水平。"),
        QStringLiteral("端正考风 诚信考试"),
        QStringLiteral("看清楚，想透彻，答准每道题。"),
        QStringLiteral("严肃考风考纪，建设优良学风。"),
        QStringLiteral("沉着 冷静 细心 守纪"),
        QStringLiteral("沉着冷静，周密思考，认真严谨，仔细答卷。"),
        QStringLiteral("沉着 冷静 细心 守纪"),
        QStringLiteral("端正考风，严肃考纪，振奋精神，考出水平。"),
        QStringLiteral("与诚信携手同行，跟欺诈挥手道别。"),
        QStringLiteral("仔细审题，答题规范，书写工整。"),
        QStringLiteral("胸有成竹进考场，先易后难答试题。"),
        QStringLiteral("用心看卷，专心答题，细心复查。"),
        QStringLiteral("看清楚，想透彻，答准每道题。"),
        QStringLiteral("易题不丢失半分，难题不放弃努力。"),
        QStringLiteral("不放过一点疏漏，不放弃一分希望"),
        QStringLiteral("沉着 冷静 细心 守纪"),
        QStringLiteral("你易他也易，就看谁细心;你难他也难，就看谁专心。"),
        QStringLiteral("看清楚，想透彻，答准每道题。"),
        QStringLiteral("易题不丢失半分，难题不放弃努力。"),
        QStringLiteral("从容应试，冷静思考\u3000"),
        QStringLiteral("沉着 冷静 细心 守纪"),
        QStringLiteral("沉着 冷静 细心 守纪"),
    };
    return slogans;
}

QString draw(QRandomGenerator& random)
{
    const QStringList& slogans = all();
    // bounded(n) gives 0…n−1, so each index is equally likely. An entry listed five times comes up
    // five times as often as one listed once.
    return slogans.at(random.bounded(int(slogans.size())));
}

QColor drawColour(QRandomGenerator& random)
{
    // The draws sit in separate statements because the order in which function arguments are
    // evaluated is unspecified; this way a seeded generator gives the same colour on every build.
    const int red = int(random.bounded(128));
    const int green = int(random.bounded(128));
    const int blue = int(random.bounded(128));
    return QColor(red, green, blue);
}

} // namespace Slogans
