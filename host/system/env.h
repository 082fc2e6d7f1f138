#pragma once
// Environment variables as the host system library reads them.

// The value of the variable `name`, or null when it is not set (or `name` is null). A
// variable set to an empty text gives an empty, non-null text: callers that switch a mode
// on by the mere presence of a variable rely on the difference. The text belongs to the
// process environment and stays valid until the environment is changed.
const char* QORGetEnv(const char* name);
