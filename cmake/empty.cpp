// Keeps a module's library valid while it has no sources of its own yet.
