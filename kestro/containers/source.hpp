// What happens to source text on its way into a container, and on its way out.
#pragma once

#include "kestro/python/object.hpp"

namespace kestro::source {

// Removes the decorators of the outermost definitions, which would package or send the function
// all over again where it runs. Lines are joined by "\n", with none after the last.
Object without_decorators(const Object& code);

// Moves a definition that stood inside something else to the top level. The lines of its
// multi-line strings stay as they are.
Object dedented(const Object& code);

// The module's `extens`: pastes in the files that include directives name.
Object extens(const Object& code);

}  // namespace kestro::source
