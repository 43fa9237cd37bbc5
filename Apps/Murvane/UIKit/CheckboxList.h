// The on/off state of checkbox rows and the values of a sectioned list of such rows, whose identity
// ignores state and colour so that a list compares equal after only its switches moved. (The
// section is named apart from the list component's own ListSection, which the same programs use.)
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

namespace murvane {

enum class CheckboxState { on, off };

struct CheckboxListItem
{
    QString id;
    QString title;
    QColor indicatorColor;
    CheckboxState state = CheckboxState::off;

    // Identity: the id and the title; colour and state are not compared.
    friend bool operator==(const CheckboxListItem &a, const CheckboxListItem &b)
    {
        return a.id == b.id && a.title == b.title;
    }
};

inline size_t qHash(const CheckboxListItem &item, size_t seed = 0)
{
    return qHashMulti(seed, item.id, item.title);
}

struct CheckboxListSection
{
    QString id;
    QString title;
    QList<CheckboxListItem> items;

    // Identity: the id alone.
    friend bool operator==(const CheckboxListSection &a, const CheckboxListSection &b) { return a.id == b.id; }
};

inline size_t qHash(const CheckboxListSection &section, size_t seed = 0)
{
    return qHash(section.id, seed);
}

} // namespace murvane

namespace murvane {
MURVANE_ENUM_TABLE(CheckboxState, {CheckboxState::on, "on"}, {CheckboxState::off, "off"})

inline CheckboxState checkboxState(bool on)
{
    return on ? CheckboxState::on : CheckboxState::off;
}

inline bool isOn(CheckboxState state)
{
    return state == CheckboxState::on;
}
} // namespace murvane
