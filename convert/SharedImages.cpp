#include "convert/SharedImages.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

namespace {

using Copies = std::map<QPDFObjGen, QPDFObjectHandle>; // a copy and the image it is a copy of

// References nested deeper than this in one object are left as they are: the copy they lead to
// is then kept, which changes nothing but the size.
constexpr int kDeepest = 32;

bool isImage(QPDFObjectHandle object)
{
    if (!object.isStream())
        return false;
    QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
    return subtype.isName() && subtype.getName() == "/Image";
}

// Leads every reference to a copy, within the direct objects of `object`, to its image.
void repoint(QPDFObjectHandle object, const Copies& copies, int depth = 0)
{
    if (depth > kDeepest)
        return;
    const auto shared = [&](QPDFObjectHandle value) -> std::optional<QPDFObjectHandle> {
        if (!value.isIndirect()) {
            repoint(value, copies, depth + 1);
            return std::nullopt;
        }
        const auto found = copies.find(value.getObjGen());
        if (found == copies.end())
            return std::nullopt;
        return found->second;
    };
    if (object.isDictionary()) {
        for (const std::string& key : object.getKeys()) {
            if (std::optional<QPDFObjectHandle> image = shared(object.getKey(key)))
                object.replaceKey(key, *image);
        }
    } else if (object.isArray()) {
        const int n = object.getArrayNItems();
        for (int i = 0; i < n; ++i) {
            if (std::optional<QPDFObjectHandle> image = shared(object.getArrayItem(i)))
                object.setArrayItem(i, *image);
        }
    }
}

std::string_view bytesOf(const std::shared_ptr<Buffer>& data)
{
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

// What two copies of an image have in common: its dictionary, but for its length, which may be
// an object of its own, and the size and hash of its data as stored.
std::string keyOf(QPDFObjectHandle image, std::string_view data)
{
    QPDFObjectHandle dict = image.getDict().shallowCopy();
    dict.removeKey("/Length");
    return dict.unparse() + '\n' + std::to_string(data.size()) + '\n' +
           std::to_string(std::hash<std::string_view>{}(data));
}

// One pass over the images: each that is a copy of one met before is added to `copies`. An image
// that refers to another (its soft mask) matches its copies once that other one is shared.
int findCopies(const std::vector<QPDFObjectHandle>& images, Copies& copies)
{
    std::map<std::string, std::vector<QPDFObjectHandle>> met;
    int found = 0;
    for (QPDFObjectHandle image : images) {
        if (copies.count(image.getObjGen()))
            continue;
        try {
            repoint(image.getDict(), copies);
            const std::shared_ptr<Buffer> data = image.getRawStreamData();
            std::vector<QPDFObjectHandle>& same = met[keyOf(image, bytesOf(data))];
            bool copy = false;
            for (QPDFObjectHandle earlier : same) {
                if (bytesOf(earlier.getRawStreamData()) == bytesOf(data)) {
                    copies[image.getObjGen()] = earlier;
                    copy = true;
                    ++found;
                    break;
                }
            }
            if (!copy)
                same.push_back(image);
        } catch (const std::exception&) {
            // An image qpdf cannot read is left as it is.
        }
    }
    return found;
}

} // namespace

int ShareIdenticalImages(QPDF& pdf)
{
    std::vector<QPDFObjectHandle> images;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (isImage(object))
            images.push_back(object);
    }
    Copies copies;
    // A soft mask of a soft mask is as deep as images go; a few passes more cost nothing.
    for (int pass = 0; pass < 4 && findCopies(images, copies) > 0; ++pass) {
    }
    if (copies.empty())
        return 0;
    for (QPDFObjectHandle object : pdf.getAllObjects())
        repoint(object.isStream() ? object.getDict() : object, copies);
    repoint(pdf.getTrailer(), copies);
    return static_cast<int>(copies.size());
}

} // namespace convert
