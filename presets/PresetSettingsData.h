// Reads the one thing this program needs from a preset file: the "Desc" attribute of the last
// "Description" element in document order.
#pragma once

#include <string>

struct _xmlNode;

class PresetSettingsData
{
public:
    void InitData();
    void ParseFile(const std::string& path);
    void ParseDomElement(_xmlNode* node);
    void LoadDescDetail(_xmlNode* node);

    const std::string& description() const { return m_description; }

private:
    std::string m_description;
};
