#pragma once

namespace discovery {

// The language a front end shows: the command line speaks English, the site window Chinese.
enum class Wording { English, Chinese };

}  // namespace discovery
