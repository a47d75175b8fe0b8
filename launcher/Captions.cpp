/*
 * Holds the launcher's constant texts in tables that share one row number per language: the row of
 * a readme name in g_readmeNames is the row of its captions in g_captions.
 */
#include "Captions.h"

const char* const g_readmeNames[kLanguageCount] = {
    "readme_eng.txt", "readme_fre.txt", "readme_ger.txt", "readme_spa.txt", "readme_ita.txt", "readme_usa.txt",
};

// Columns follow CaptionColumn. The last row repeats the first word for word, so a change to the
// English text belongs in both.
const char* const g_captions[kLanguageCount][kCaptionColumns] = {
    {"Play Game", "Profiler", "Exit", "Install GameSpy Arcade", "Launch GameSpy Arcade", "Launcher"},
    {"Jouer", "Profil", "Quitter", "Installer GameSpy Arcade", "Lancer GameSpy Arcade", "Programme de lancement"},
    {"Spielen", "Profilerstellung", "Ende", "GameSpy Arcade installieren", "GameSpy Arcade starten", "Starter"},
    {"Jugar", "Administrador de perfiles", "Salir", "Instalar GameSpy Arcade", "Iniciar GameSpy Arcade",
     "Programa de lanzamiento"},
    {"Gioca", "Creatore di profili", "Esci", "Installa GameSpy Arcade", "Avvia GameSpy Arcade", "Avvio"},
    {"Play Game", "Profiler", "Exit", "Install GameSpy Arcade", "Launch GameSpy Arcade", "Launcher"},
};

const char* const g_argumentSeparator = " ";
