// A settings key in memory: values are texts, or "of another type" (nullopt),
// and each operation can be made to fail.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "registry/errors.h"
#include "registry/settings_key.h"

namespace qo::testing {

// Stands in for the registry with one map that every opened Key reaches by reference, so values
// outlive the keys and a test can seed or inspect them directly. The store must therefore outlive
// each key that open() hands out. The failure flags are looked at on each call, so a test may flip
// them between two steps.
class MemorySettings final : public registry::SettingsRoot, public registry::RandomSource {
public:
    bool keyExists = true;
    std::map<std::string, std::optional<std::string>> values;
    bool failOpen = false;
    bool failWrite = false;
    bool failRandom = false;
    // Carries on between calls of fill(): two fills of 4 give 0 to 3, then 4 to 7.
    unsigned char nextRandomByte = 0;

    Result<std::unique_ptr<registry::SettingsKey>> open() override {
        if (failOpen) return Error::of(SystemError(5), "Access is denied.");
        // Read before the next line marks the key as present: with keyExists false, the first open
        // reports a new key and the second an existing one.
        const bool existed = keyExists;
        keyExists = true;
        return std::make_unique<Key>(*this, existed);
    }

    // Distinct bytes on every call, so two identities never coincide.
    Outcome fill(unsigned char* bytes, size_t size) override {
        if (failRandom) return Error("no entropy");
        for (size_t i = 0; i < size; ++i) bytes[i] = nextRandomByte++;
        return {};
    }

private:
    class Key final : public registry::SettingsKey {
    public:
        Key(MemorySettings& store, bool existed) : store_(store), existed_(existed) {}

        bool openedExisting() const override { return existed_; }

        Result<std::string> read(const std::string& name) override {
            const auto found = store_.values.find(name);
            if (found == store_.values.end()) {
                const Error notFound = Error::of(SystemError(2), "The system cannot find the file specified.");
                return Error::of(registry::ValueNotFound(), notFound.message(), notFound);
            }
            // A name held as nullopt is present but unreadable, which callers can tell from
            // ValueNotFound.
            if (!found->second) return Error("registry value [" + name + "] is of type 4, not a text");
            return *found->second;
        }

        Outcome write(const std::string& name, const std::string& value) override {
            if (store_.failWrite) return Error::of(SystemError(5), "Access is denied.");
            store_.values[name] = value;
            return {};
        }

        Outcome remove(const std::string& name) override {
            // Erasing counts entries whatever they hold, so a nullopt value can be removed too;
            // failWrite has no effect here.
            if (store_.values.erase(name) == 0) {
                const Error notFound = Error::of(SystemError(2), "The system cannot find the file specified.");
                return Error::of(registry::ValueNotFound(), notFound.message(), notFound);
            }
            return {};
        }

    private:
        MemorySettings& store_;
        bool existed_;
    };
};

}  // namespace qo::testing
