#pragma once

// The exit code that tells CTest a test was skipped (its SKIP_RETURN_CODE).
inline constexpr int skipExitCode = 77;
