#pragma once
// The settings store as the platform classes see it: integers and strings by section
// and key. The application object implements it.

#include <QString>

class IProfileStore {
public:
    virtual ~IProfileStore() = default;
    virtual unsigned GetProfileInt(const QString& section, const QString& key,
                                   int defaultValue) = 0;
    virtual bool WriteProfileInt(const QString& section, const QString& key, int value) = 0;
    virtual QString GetProfileString(const QString& section, const QString& key,
                                     const QString& defaultValue = QString()) = 0;
    virtual bool WriteProfileString(const QString& section, const QString& key,
                                    const QString& value) = 0;
    virtual void DeleteProfileSection(const QString& section) = 0;
};

// The application's settings store; null while no application object exists.
IProfileStore* AfxGetProfileStore();
