// The firmware images on Windows: resources of type "EMBEDDED_FILE" in the
// executable, named as the core asks for them ("BOOTLOADER",
// "ORLANT_2_REVO_SOFTWARE"). The build's resource script puts them there
// (and says in linkedImagesOrigin() how they were made); the
// loader maps them with the executable, so the bytes are read where they
// lie, never copied, and stay valid for the life of the program.
#pragma once

#include <string>

#include "platform/resources.h"

namespace orlant {

class Win32Resources final : public Resources {
public:
    // Empty when the executable carries no resource of that type and name.
    std::optional<EmbeddedFile> findEmbedded(const std::string& name) override;
};

}  // namespace orlant
