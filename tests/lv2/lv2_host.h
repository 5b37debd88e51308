// A small LV2 host for the tests: loads the built bundle's DSP library, maps URIs, keeps a
// state in memory and runs instances with every port connected to buffers of its own.
#pragma once

#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "instance/params.h"
#include "lv2/ports.h"

namespace lv2test {

// Loads the DSP library from its bundle and drives it through the LV2 C interface. A Library
// supplies the descriptor and the URI map; a Plugin makes an instance from them, connects the
// ports to its own members and forwards run, save and restore. SavedState is the handle behind
// both state callbacks, so one instance can restore what another saved, provided both use the same
// Library, whose ids are the keys. A Library must outlive its Plugins, since its destructor
// unloads the code they call.
inline const std::string BUNDLE = std::string(KORVEL_LV2_DIR) + "/korvel-vantrell.lv2/";

class Library {
public:
    // A library that cannot be opened or lacks the entry point leaves descriptor null, so callers
    // check it before making a Plugin. RTLD_NOW makes an unresolved symbol fail here and not in
    // the middle of a test.
    Library() {
        handle_ = dlopen((BUNDLE + "korvel-vantrell.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        using Entry = const LV2_Descriptor* (*)(uint32_t);
        if (auto entry = reinterpret_cast<Entry>(dlsym(handle_, "lv2_descriptor"))) descriptor = entry(0);
        // The map carries this object's address, and the feature the address of map_, so the
        // object must stay where it is.
        map_ = {this, &Library::mapUri};
        mapFeature_ = {LV2_URID__map, &map_};
    }
    ~Library() {
        if (handle_) dlclose(handle_);
    }
    // A copy would close the same handle twice and keep feature pointers into the original.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The features given to instantiate: the URID map alone.
    const LV2_Feature* const* features() const { return featureList_.data(); }
    LV2_URID uri(const std::string& u) { return mapUri(this, u.c_str()); }

    const LV2_Descriptor* descriptor = nullptr;

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle h, const char* uri) {
        auto& ids = static_cast<Library*>(h)->ids_;
        // A known URI keeps its id, since emplace leaves an existing entry alone. A new one gets
        // the table size plus one: the first is 1, because LV2 reserves 0 for no id.
        return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
    }

    void* handle_ = nullptr;
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    LV2_Feature mapFeature_{};
    // LV2 finds the end of the feature list by its null entry.
    std::array<const LV2_Feature*, 2> featureList_{&mapFeature_, nullptr};
};

// What a host keeps of a saved state: value, size and type by key.
struct SavedState {
    struct Entry {
        // Holds raw bytes with their full length, so zeros inside or at the end survive.
        std::string data;
        uint32_t type;
    };
    std::map<uint32_t, Entry> entries;

    static LV2_State_Status store(LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type,
                                  uint32_t) {
        // The bytes are copied because the plug-in's buffer need not outlive the call; a second
        // store under the same key replaces the first.
        static_cast<SavedState*>(h)->entries[key] = {std::string(static_cast<const char*>(value), size), type};
        return LV2_STATE_SUCCESS;
    }
    // The returned pointer looks into the stored entry and stays good while that entry is
    // unchanged. An absent key gives null and leaves the three outputs unwritten.
    static const void* retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
        auto& e = static_cast<SavedState*>(h)->entries;
        const auto it = e.find(key);
        if (it == e.end()) return nullptr;
        *size = it->second.data.size();
        *type = it->second.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return it->second.data.data();
    }
};

class Plugin {
public:
    // Needs a non-null descriptor. If instantiation fails, no port is connected and ok() is false.
    Plugin(Library& lib, double rate, uint32_t maxFrames = 4096) : d_(lib.descriptor) {
        for (uint32_t i = 0; i < PARAM_COUNT; ++i) controls[i] = static_cast<float>(PARAM_TABLE[i].def);
        // Sized before the ports are connected, because a later resize could move the data away
        // from the address the plug-in holds. No run may exceed maxFrames.
        for (auto* b : {&inL, &inR, &outL, &outR}) b->assign(maxFrames, 0.0f);
        handle_ = d_->instantiate(d_, rate, BUNDLE.c_str(), lib.features());
        if (!handle_) return;
        // Parameter i is port i, so a control is moved by writing controls[i].
        for (uint32_t i = 0; i < PARAM_COUNT; ++i) d_->connect_port(handle_, i, &controls[i]);
        d_->connect_port(handle_, LV2_AUDIO_IN_L, inL.data());
        d_->connect_port(handle_, LV2_AUDIO_IN_R, inR.data());
        d_->connect_port(handle_, LV2_AUDIO_OUT_L, outL.data());
        d_->connect_port(handle_, LV2_AUDIO_OUT_R, outR.data());
        d_->connect_port(handle_, LV2_LATENCY, &latency);
        d_->connect_port(handle_, LV2_EYE, &eye);
        d_->connect_port(handle_, LV2_CPU_LOAD, &cpuLoad);
    }
    ~Plugin() {
        if (handle_) d_->cleanup(handle_);
    }
    // The plug-in holds addresses of this object's members, which a copy would not take over.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool ok() const { return handle_ != nullptr; }
    void connect(uint32_t port, void* data) { d_->connect_port(handle_, port, data); }
    void activate() { d_->activate(handle_); }
    void run(uint32_t frames) { d_->run(handle_, frames); }

    const LV2_State_Interface* stateInterface() const {
        return d_->extension_data ? static_cast<const LV2_State_Interface*>(d_->extension_data(LV2_STATE__interface))
                                  : nullptr;
    }
    LV2_State_Status save(SavedState& s) const {
        return stateInterface()->save(handle_, SavedState::store, &s, LV2_STATE_IS_POD, nullptr);
    }
    LV2_State_Status restore(SavedState& s) const {
        return stateInterface()->restore(handle_, SavedState::retrieve, &s, 0, nullptr);
    }

    std::array<float, PARAM_COUNT> controls{};
    // The -1 lets a test tell a port the plug-in wrote from one it left alone.
    float latency = -1, eye = -1, cpuLoad = -1;
    std::vector<float> inL, inR, outL, outR;

private:
    const LV2_Descriptor* d_;
    LV2_Handle handle_ = nullptr;
};

}  // namespace lv2test
