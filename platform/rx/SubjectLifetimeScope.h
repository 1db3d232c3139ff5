#pragma once

namespace velora::rx {

// How long share() keeps its subject: while it has subscribers, or for the stream's life.
enum class SubjectLifetimeScope { WhileConnected, Forever };

} // namespace velora::rx
