// Replaced by the parser sources.
