#include "platform/win32/win32_resources.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace orlant {
namespace {

// The resource type the resource script gives the images.
constexpr const wchar_t* kImageType = L"EMBEDDED_FILE";

}  // namespace

std::optional<EmbeddedFile> Win32Resources::findEmbedded(const std::string& name) {
    // Null: the executable's own module.
    HRSRC found = FindResourceW(nullptr, win32::Widen(name).c_str(), kImageType);
    if (found == nullptr) return std::nullopt;
    // A loaded resource is part of the mapped image: it needs no freeing
    // and is never moved.
    HGLOBAL loaded = LoadResource(nullptr, found);
    const DWORD size = SizeofResource(nullptr, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return std::nullopt;
    return EmbeddedFile{static_cast<const uint8_t*>(bytes), size};
}

Resources& linkedResources() {
    static Win32Resources resources;
    return resources;
}

}  // namespace orlant
