#pragma once
// A settings backend that keeps everything in memory: for tests and the headless driver.

#include <map>
#include <tuple>

#include "data/SettingsBackend.h"

namespace varnel {

class MemorySettingsBackend : public SettingsBackend {
public:
    using Key = std::tuple<std::string, std::string, std::string>;  // key path, section, name

    std::optional<std::string> value(const std::string& keyPath, const std::string& section,
                                     const std::string& name) override
    {
        ++reads;
        auto it = values.find(Key{keyPath, section, name});
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }

    void setValue(const std::string& keyPath, const std::string& section, const std::string& name,
                  const std::string& value) override
    {
        ++writes;
        values[Key{keyPath, section, name}] = value;
    }

    std::map<Key, std::string> values;
    int reads = 0;
    int writes = 0;
};

}  // namespace varnel
