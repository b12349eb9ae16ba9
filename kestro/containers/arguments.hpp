#pragma once

#include "kestro/containers/record.hpp"

namespace kestro {

// What a container's function is called with.
struct Arguments {
  Object args;
  Object kwargs;

  // None stands for the record's own. An empty tuple or map does not.
  Arguments completed_from(const Record& record) const {
    return {args.is_none() ? record.args() : args, kwargs.is_none() ? record.kwargs() : kwargs};
  }

  // Packaging stores the default of `f(a, b=2)` as a keyword argument, which a call `f(1, 5)` must
  // not pass as well. Drops every keyword whose parameter a positional argument fills, and passes
  // by position those that cannot be passed by name.
  void fit_keywords_to(const Object& function);

  Object pass_to(const Object& function) const;
};

}  // namespace kestro
