// Update handlers for the tests: plain functions whose behaviour each test sets through std::function slots, and a
// trace of what they saw.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/tovan_open.h"

namespace standin_test {

using PreEvent = TovanOpen::Features::CustomFeaturePreUpdateEvent;
using PostEvent = TovanOpen::Features::CustomFeaturePostUpdateEvent;

struct HandlerSlots {
  std::function<int(PreEvent*)> first_pre;
  std::function<int(PreEvent*)> second_pre;
  std::function<int(PostEvent*)> first_post;
  std::function<int(PostEvent*)> second_post;
  std::vector<std::string> trace;
};
HandlerSlots& Slots();

int FirstPre(PreEvent* event);
int SecondPre(PreEvent* event);
int FirstPost(PostEvent* event);
int SecondPost(PostEvent* event);

// Registers the handler with the class through the host, as a plug-in does, with a temporary wrapper.
void RegisterPre(const char* class_name, int (*handler)(PreEvent*));
void RegisterPost(const char* class_name, int (*handler)(PostEvent*));

}  // namespace standin_test
