#pragma once
// Boost.Asio, as the library includes it: Boost 1.74's awaitable.hpp uses std::exchange
// without including <utility>, so that comes first.
#include <utility>
// (kept apart, so that sorting includes keeps this order)
#include <boost/asio.hpp>
