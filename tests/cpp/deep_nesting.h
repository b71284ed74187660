#pragma once
// Deeply nested scenes for the tests of the tree walks, and a thread with a small native stack
// to run them on: a walk that recursed once per level would overflow it many times over.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/scene.h"

namespace tarnwick::testing {

inline constexpr std::size_t kDeepNesting = 300'000;
// Far below the tens of megabytes a recursion through kDeepNesting levels needs, and enough for
// the sanitizers' larger frames.
inline constexpr std::size_t kSmallStack = 1 << 20;

// `nodes` inside `depth` nested groups, each a copy of `attributes` (by default the identity, no
// clip, opacity 1: a group that changes nothing).
inline SceneNode nested(std::vector<SceneNode> nodes, std::size_t depth,
                        const GroupAttributes& attributes = {}) {
  GroupNode group(attributes);
  group.children = std::move(nodes);
  for (std::size_t i = 1; i < depth; ++i) {
    GroupNode outer(attributes);
    outer.children.push_back(std::move(group));
    group = std::move(outer);
  }
  return group;
}

// Runs `work` on a new thread with a native stack of `stack_bytes` and waits for it.
inline void run_on_small_stack(std::function<void()> work, std::size_t stack_bytes = kSmallStack) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  const auto entry = [](void* argument) -> void* {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
  };
  const int created = pthread_create(&thread, &attributes, entry, &work);
  pthread_attr_destroy(&attributes);
  if (created != 0) throw std::runtime_error("pthread_create failed");
  pthread_join(thread, nullptr);
}

}  // namespace tarnwick::testing
