// The components a content file may name, built by name:
//   {"component": "ParticleEmitter", "rate": 30, "loop": true}
// adds a ParticleEmitter with those fields (named as the component's own) and the component's
// defaults for the rest. Reading checks the name and every field at once, so a bad file is
// refused when it is read, never when a copy is built in play.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

class SceneObject;

struct ComponentDef {
  std::string component;                    // the factory's name for it
  std::function<void(SceneObject&)> build;  // adds it, set as read
};

// Throws (naming the JSON path) on an unknown component, an unknown field or a bad value.
void from_json(const nlohmann::json& j, ComponentDef& out);

// The names the factory knows, in its order.
std::vector<std::string> ComponentNames();
