// Reads the one thing this program needs from a preset file: the "Desc" attribute of the last
// "Description" element in document order.
//
// Preset files come from the user's own folder and may be anything, so the reader parses
// without network access and without loading external DTDs or entities, reads only regular
// files of preset size, never follows entity references while walking the tree, expands an
// attribute's internal entities within a fixed budget, and takes no description longer than a
// label can show. What goes wrong goes to the log, never a line of the file's content.
#pragma once

#include "presets/XmlDocument.h"

#include <cstddef>
#include <string>

struct _xmlNode;

class PresetSettingsData
{
public:
    // Real presets are a few kilobytes. A larger file is not one, and parsing it would only
    // stall the dialog: it is listed but not read.
    static constexpr std::size_t kMaxFileBytes = 1024u * 1024u;
    // A preset refers to a declared entity a few times at most. Each reference costs libxml2
    // about a microsecond, so this many keep any file well under a tenth of a second.
    static constexpr std::size_t kMaxEntityReferences = 20'000;
    // A description is a sentence or two. A longer "Desc" is not one: it is ignored like a
    // missing one, as a label asked to lay out megabytes of text stalls the dialog for seconds.
    static constexpr std::size_t kMaxDescriptionBytes = 64u * 1024u;

    // Parses a preset file the way the reader does (regular files of preset size only, nothing
    // fetched, nothing expanded, errors to the log). Null when there is no document.
    static presets::XmlDocument ReadDocument(const std::string& path);

    void InitData();
    // The path is bytes, as the file system has them. Leaves the description as it was when
    // no document results.
    void ParseFile(const std::string& path);
    // Walks a node, its following siblings and their element descendants.
    void ParseDomElement(_xmlNode* node);
    // Takes the node's "Desc" attribute, when it has one, into the description.
    void LoadDescDetail(_xmlNode* node);

    const std::string& description() const { return m_description; }

private:
    std::string m_description;
};
