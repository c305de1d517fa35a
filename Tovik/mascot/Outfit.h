#pragma once
// What the mascot may wear; the drawing dresses it in one.

enum class Outfit { beanie, bow, sunglasses, partyHat, crown, pumpkin, santa };
