// The words the preset editor shows for the preset table's attributes and groups: labels,
// units and the names of choices, all translatable. One long data table, kept apart from the
// window that uses it.
#pragma once

#include "presets/PresetSettings.h"

#include <utility>
#include <vector>

namespace companion {

struct ChoiceText
{
    const char* value;
    const char* text;
};

// How an attribute of the preset table is shown. The table decides what may be entered; this
// only gives it words. An attribute without an entry here is still shown, under its own name.
struct FieldText
{
    const char* element;
    const char* name;
    const char* label;
    const char* suffix;
    std::vector<ChoiceText> choices;
};

const std::vector<FieldText>& FieldTexts();
// The words for an attribute; null when it has none and is shown under its own name.
const FieldText* TextFor(const presets::AttributeRule& rule);
// The groups in the order of their tabs, with the titles shown.
const std::vector<std::pair<const char*, const char*>>& Groups();

} // namespace companion
