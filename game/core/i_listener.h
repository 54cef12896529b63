// The contract through which game objects hear of state changes. GameManager calls these on
// every registered listener; most listeners care about a few and leave the rest empty.
#pragma once

class IListener {
 public:
  virtual ~IListener() = default;
  virtual void IPlay() {}
  virtual void ISuccess() {}
  virtual void IPause() {}
  virtual void IUnPause() {}
  virtual void IGameOver() {}
  virtual void IOnRespawn() {}
  virtual void IOnStopMovingOn() {}
  virtual void IOnStopMovingOff() {}
  virtual void IOnNextLevel() {}
};
