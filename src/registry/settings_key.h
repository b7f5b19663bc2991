// The registry as the settings store sees it: the settings key, opened (or
// created) for one operation and closed when the SettingsKey is destroyed.
#pragma once

#include <memory>
#include <string>

#include "common/error.h"
#include "common/result.h"

namespace qo::registry {

class SettingsKey {
public:
    virtual ~SettingsKey() = default;
    // Whether the key existed before this open.
    virtual bool openedExisting() const = 0;
    // A REG_SZ or REG_EXPAND_SZ value as stored, cut at its first NUL.
    virtual Result<std::string> read(const std::string& name) = 0;
    // Writes REG_SZ, replacing a value of any type.
    virtual Outcome write(const std::string& name, const std::string& value) = 0;
    // A value that is not there is a ValueNotFound.
    virtual Outcome remove(const std::string& name) = 0;
};

class SettingsRoot {
public:
    virtual ~SettingsRoot() = default;
    virtual Result<std::unique_ptr<SettingsKey>> open() = 0;
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual Outcome fill(unsigned char* bytes, size_t size) = 0;
};

}  // namespace qo::registry
