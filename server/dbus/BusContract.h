#pragma once
// Where the paging server lives on the session bus, and what its sinks
// implement. Shared by the client and the simulator.
namespace NorvicasterBus {

inline constexpr char kService[] = "com.norvicaster.Server";
inline constexpr char kServerPath[] = "/com/norvicaster/Server";
inline constexpr char kServerInterface[] = "com.norvicaster.Server";
inline constexpr char kEventsInterface[] = "com.norvicaster.Events";
inline constexpr char kEventMethod[] = "HandleEvent";

} // namespace NorvicasterBus
