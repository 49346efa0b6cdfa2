// Shared stateless helpers: the user preset folder and its listing, and the output base name.
#pragma once

#include "platform/Platform.h"

#include <vector>

class CCommonMethod
{
public:
    // The user preset folder, created with its parents when missing. Answered also when the
    // creation failed.
    static platform::Path GetEditXmlDirectory();
    // Appends the full path of every user preset (".xml", exactly, at any depth). A null list
    // is left alone.
    static void GetXmlDirAllFilePath(std::vector<platform::Path>* paths);
};
