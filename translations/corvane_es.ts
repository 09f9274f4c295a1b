<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name>AudioDialog</name>
        <message>
            <source>Audio</source>
            <translation>Audio</translation>
        </message>
        <message>
            <source>S&amp;ound</source>
            <translation>&amp;Sonido</translation>
        </message>
        <message>
            <source>&amp;Microphone</source>
            <translation>&amp;Micrófono</translation>
        </message>
        <message>
            <source>Level</source>
            <translation>Nivel</translation>
        </message>
        <message>
            <source>Microphone level</source>
            <translation>Nivel del micrófono</translation>
        </message>
        <message>
            <source>&amp;Speaker</source>
            <translation>&amp;Altavoz</translation>
        </message>
        <message>
            <source>&amp;Ring</source>
            <translation>&amp;Timbre</translation>
        </message>
        <message>
            <source>&amp;Test</source>
            <translation>&amp;Probar</translation>
        </message>
        <message>
            <source>&amp;Echo cancellation</source>
            <translation>Cancelación de &amp;eco</translation>
        </message>
        <message>
            <source>&amp;Noise suppression</source>
            <translation>Supresión de &amp;ruido</translation>
        </message>
        <message>
            <source>Automatic &amp;gain</source>
            <translation>&amp;Ganancia automática</translation>
        </message>
        <message>
            <source>O&amp;K</source>
            <translation>A&amp;ceptar</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>Ca&amp;ncelar</translation>
        </message>
        <message>
            <source>Sound card</source>
            <translation>Tarjeta de sonido</translation>
        </message>
        <message>
            <source>No audio (calls stay silent)</source>
            <translation>Sin audio (las llamadas quedan en silencio)</translation>
        </message>
        <message>
            <source>Audio files (plays %1, records into %2)</source>
            <translation>Archivos de audio (reproduce %1, graba en %2)</translation>
        </message>
        <message>
            <source>Default</source>
            <translation>Predeterminado</translation>
        </message>
        <message>
            <source>%1 (not found: the default device is used)</source>
            <translation>%1 (no encontrado: se usa el dispositivo predeterminado)</translation>
        </message>
        <message>
            <source>No sound device could play the ring tone. Check that a speaker or headset is connected, or choose another device.</source>
            <translation>Ningún dispositivo de sonido pudo reproducir el tono de llamada. Compruebe que haya un altavoz o unos auriculares conectados, o elija otro dispositivo.</translation>
        </message>
        <message>
            <source>Default (%1)</source>
            <translation>Predeterminado (%1)</translation>
        </message>
    </context>
    <context>
        <name>CAddNewContact</name>
        <message>
            <source>Contacts</source>
            <translation>Contactos</translation>
        </message>
        <message>
            <source>&amp;Name</source>
            <translation>&amp;Nombre</translation>
        </message>
        <message>
            <source>Phone N&amp;umber</source>
            <translation>Número de &amp;teléfono</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;Guardar</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>&amp;Borrar</translation>
        </message>
        <message>
            <source>&amp;Call</source>
            <translation>&amp;Llamar</translation>
        </message>
        <message>
            <source>S&amp;ms</source>
            <translation>&amp;SMS</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>&amp;Cancelar</translation>
        </message>
    </context>
    <context>
        <name>CCallLogDlg</name>
        <message>
            <source>Call Log</source>
            <translation>Registro de llamadas</translation>
        </message>
        <message>
            <source>Call log</source>
            <translation>Registro de llamadas</translation>
        </message>
        <message>
            <source>C&amp;lear</source>
            <translation>&amp;Vaciar</translation>
        </message>
        <message>
            <source>&amp;Call</source>
            <translation>&amp;Llamar</translation>
        </message>
        <message>
            <source>&amp;Sms</source>
            <translation>&amp;SMS</translation>
        </message>
        <message>
            <source>&amp;OK</source>
            <translation>&amp;Aceptar</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>&amp;Cancelar</translation>
        </message>
    </context>
    <context>
        <name>CCorvaneDlg1</name>
        <message>
            <source>Duration</source>
            <translation>Duración</translation>
        </message>
        <message>
            <source>Audio Status</source>
            <translation>Estado del audio</translation>
        </message>
        <message>
            <source>Number</source>
            <translation>Número</translation>
        </message>
        <message>
            <source>Star</source>
            <translation>Asterisco</translation>
        </message>
        <message>
            <source>Hash</source>
            <translation>Almohadilla</translation>
        </message>
        <message>
            <source>Save as contact</source>
            <translation>Guardar como contacto</translation>
        </message>
        <message>
            <source>Save the number as a contact</source>
            <translation>Guarda el número como contacto</translation>
        </message>
        <message>
            <source>Call</source>
            <translation>Llamar</translation>
        </message>
        <message>
            <source>Call the number, or hang up during a call (Enter in the number box)</source>
            <translation>Llama al número, o cuelga durante una llamada (Intro en el cuadro del número)</translation>
        </message>
        <message>
            <source>Delete last digit</source>
            <translation>Borrar la última cifra</translation>
        </message>
        <message>
            <source>Delete the last character of the number</source>
            <translation>Borra el último carácter del número</translation>
        </message>
        <message>
            <source>&amp;Volume 100 %</source>
            <translation>&amp;Volumen 100 %</translation>
        </message>
        <message>
            <source>Speaker volume</source>
            <translation>Volumen del altavoz</translation>
        </message>
        <message>
            <source>Contacts</source>
            <translation>Contactos</translation>
        </message>
        <message>
            <source>Call Phones</source>
            <translation>Llame a teléfonos</translation>
        </message>
        <message>
            <source>About</source>
            <translation>Acerca de</translation>
        </message>
        <message>
            <source>About Corvane</source>
            <translation>Acerca de Corvane</translation>
        </message>
        <message>
            <source>Contact</source>
            <translation>Contactos</translation>
        </message>
        <message>
            <source>Open the contacts (Ctrl+K)</source>
            <translation>Abre los contactos (Ctrl+K)</translation>
        </message>
        <message>
            <source>Call Log</source>
            <translation>Registro de llamadas</translation>
        </message>
        <message>
            <source>Open the call log (Ctrl+L)</source>
            <translation>Abre el registro de llamadas (Ctrl+L)</translation>
        </message>
        <message>
            <source>Account</source>
            <translation>Cuenta</translation>
        </message>
        <message>
            <source>Tools: the account settings</source>
            <translation>Herramientas: los ajustes de la cuenta</translation>
        </message>
        <message>
            <source>Reconnect</source>
            <translation>Reconectar</translation>
        </message>
        <message>
            <source>Sign in again (Ctrl+R)</source>
            <translation>Vuelve a iniciar sesión (Ctrl+R)</translation>
        </message>
        <message>
            <source>SMS</source>
            <translation>SMS</translation>
        </message>
        <message>
            <source>Write an SMS</source>
            <translation>Escribe un SMS</translation>
        </message>
        <message>
            <source>Ineternet error !!!
Exiting app.</source>
            <translation>¡¡¡Error de Internet!!!
La aplicación se cierra.</translation>
        </message>
        <message>
            <source>&amp;Dialer</source>
            <translation>&amp;Marcador</translation>
        </message>
        <message>
            <source>&amp;Sign Out</source>
            <translation>&amp;Cerrar sesión</translation>
        </message>
        <message>
            <source>C&amp;onnection</source>
            <translation>C&amp;onexión</translation>
        </message>
        <message>
            <source>&amp;Reconnect</source>
            <translation>&amp;Reconectar</translation>
        </message>
        <message>
            <source>E&amp;xit</source>
            <translation>&amp;Salir</translation>
        </message>
        <message>
            <source>&amp;Contact</source>
            <translation>&amp;Contacto</translation>
        </message>
        <message>
            <source>&amp;IVR</source>
            <translation>&amp;IVR</translation>
        </message>
        <message>
            <source>&amp;Add New</source>
            <translation>Añadir &amp;nuevo</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;Guardar</translation>
        </message>
        <message>
            <source>&amp;Contacts</source>
            <translation>&amp;Contactos</translation>
        </message>
        <message>
            <source>Call &amp;Log</source>
            <translation>&amp;Registro de llamadas</translation>
        </message>
        <message>
            <source>S&amp;MS</source>
            <translation>&amp;SMS</translation>
        </message>
        <message>
            <source>Se&amp;tting</source>
            <translation>&amp;Ajustes</translation>
        </message>
        <message>
            <source>&amp;Account</source>
            <translation>&amp;Cuenta</translation>
        </message>
        <message>
            <source>A&amp;udio</source>
            <translation>&amp;Audio</translation>
        </message>
        <message>
            <source>Mute</source>
            <translation>Silenciar</translation>
        </message>
        <message>
            <source>Silence the microphone during a call (Ctrl+M)</source>
            <translation>Silencia el micrófono durante una llamada (Ctrl+M)</translation>
        </message>
        <message>
            <source>&amp;Call</source>
            <translation>&amp;Llamar</translation>
        </message>
        <message>
            <source>&amp;Edit</source>
            <translation>&amp;Editar</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>&amp;Borrar</translation>
        </message>
        <message>
            <source>&amp;Volume %1 %</source>
            <translation>&amp;Volumen %1 %</translation>
        </message>
        <message>
            <source>About %1</source>
            <translation>Acerca de %1</translation>
        </message>
        <message>
            <source>The softphone for the prepaid calling service of %1.

Licence: %2.</source>
            <translation>El teléfono por internet del servicio de llamadas de prepago de %1.

Licencia: %2.</translation>
        </message>
        <message>
            <source>Hang up</source>
            <translation>Colgar</translation>
        </message>
        <message>
            <source>Muted</source>
            <translation>Silenciado</translation>
        </message>
        <message>
            <source>Do you want to recieve the call?</source>
            <translation>¿Quiere contestar la llamada?</translation>
        </message>
        <message>
            <source>Low balance</source>
            <translation>Saldo bajo</translation>
        </message>
        <message>
            <source>Calls go on without sound.</source>
            <translation>Las llamadas siguen sin sonido.</translation>
        </message>
    </context>
    <context>
        <name>CSmsDialog</name>
        <message>
            <source>SMS</source>
            <translation>SMS</translation>
        </message>
        <message>
            <source>&amp;To</source>
            <translation>&amp;Para</translation>
        </message>
        <message>
            <source>Numbers, separated by commas</source>
            <translation>Números, separados por comas</translation>
        </message>
        <message>
            <source>Pick a recipient from the contacts</source>
            <translation>Elija un destinatario de los contactos</translation>
        </message>
        <message>
            <source>Pick a recipient</source>
            <translation>Elegir un destinatario</translation>
        </message>
        <message>
            <source>&amp;Button1</source>
            <translation>&amp;Contactos…</translation>
        </message>
        <message>
            <source>&amp;Message</source>
            <translation>&amp;Mensaje</translation>
        </message>
        <message>
            <source>Message</source>
            <translation>Mensaje</translation>
        </message>
        <message>
            <source>A letter or digit takes one character of the room, a space or sign three, an accented, Greek, Cyrillic, Arabic or Hebrew letter six, a Chinese, Japanese or Korean character nine and an emoji twelve, as the SMS service is sent them.</source>
            <translation>Una letra o cifra ocupa un carácter del espacio, un espacio o signo tres, una letra acentuada, griega, cirílica, árabe o hebrea seis, un carácter chino, japonés o coreano nueve y un emoji doce, tal como se envían al servicio de SMS.</translation>
        </message>
        <message>
            <source>&amp;Send</source>
            <translation>&amp;Enviar</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>Ca&amp;ncelar</translation>
        </message>
        <message>
            <source>This SMS does not fit in one request: it is 1 character too long. Shorten the message or send it to fewer recipients.</source>
            <translation>Este SMS no cabe en una petición: le sobra 1 carácter. Acorte el mensaje o envíelo a menos destinatarios.</translation>
        </message>
        <message numerus="yes">
            <source>This SMS does not fit in one request: it is %n characters too long. Shorten the message or send it to fewer recipients.</source>
            <translation>
                <numerusform>Este SMS no cabe en una petición: le sobra %n carácter. Acorte el mensaje o envíelo a menos destinatarios.</numerusform>
                <numerusform>Este SMS no cabe en una petición: le sobran %n caracteres. Acorte el mensaje o envíelo a menos destinatarios.</numerusform>
            </translation>
        </message>
        <message>
            <source>1 character left</source>
            <translation>Queda 1 carácter</translation>
        </message>
        <message numerus="yes">
            <source>%n characters left</source>
            <translation>
                <numerusform>Queda %n carácter</numerusform>
                <numerusform>Quedan %n caracteres</numerusform>
            </translation>
        </message>
        <message>
            <source>1 character too many</source>
            <translation>Sobra 1 carácter</translation>
        </message>
        <message numerus="yes">
            <source>%n characters too many</source>
            <translation>
                <numerusform>Sobra %n carácter</numerusform>
                <numerusform>Sobran %n caracteres</numerusform>
            </translation>
        </message>
        <message>
            <source>Too many recipients for one SMS</source>
            <translation>Demasiados destinatarios para un SMS</translation>
        </message>
        <message>
            <source>This SMS does not fit in one request: the recipients alone take all its room. Send it to fewer recipients.</source>
            <translation>Este SMS no cabe en una petición: los destinatarios ya ocupan todo el espacio. Envíelo a menos destinatarios.</translation>
        </message>
    </context>
    <context>
        <name>ConnectionPanel</name>
        <message>
            <source>not known</source>
            <translation>desconocido</translation>
        </message>
        <message>
            <source>%1 ms</source>
            <translation>%1 ms</translation>
        </message>
        <message>
            <source>none</source>
            <translation>ninguno</translation>
        </message>
        <message>
            <source>relay %1, TCP</source>
            <translation>relé %1, TCP</translation>
        </message>
        <message>
            <source>relay %1, UDP</source>
            <translation>relé %1, UDP</translation>
        </message>
        <message>
            <source>relay %1, UDP (test channel)</source>
            <translation>relé %1, UDP (canal de prueba)</translation>
        </message>
        <message>
            <source>channel %1</source>
            <translation>canal %1</translation>
        </message>
        <message>
            <source>%1 in %2</source>
            <translation>%1 en %2</translation>
        </message>
        <message>
            <source>running</source>
            <translation>en curso</translation>
        </message>
        <message>
            <source>no answer: voice goes over the registration channel</source>
            <translation>sin respuesta: la voz va por el canal de registro</translation>
        </message>
        <message>
            <source>not started</source>
            <translation>sin empezar</translation>
        </message>
        <message>
            <source>offline</source>
            <translation>desconectado</translation>
        </message>
        <message>
            <source>online</source>
            <translation>conectado</translation>
        </message>
        <message>
            <source>signing in</source>
            <translation>iniciando sesión</translation>
        </message>
        <message>
            <source>Connection</source>
            <translation>Conexión</translation>
        </message>
        <message>
            <source>Portal answer</source>
            <translation>Respuesta del portal</translation>
        </message>
        <message>
            <source>Registration</source>
            <translation>Registro</translation>
        </message>
        <message>
            <source>Media channel test</source>
            <translation>Prueba del canal de voz</translation>
        </message>
        <message>
            <source>Keep-alive period</source>
            <translation>Intervalo de mantenimiento</translation>
        </message>
        <message>
            <source>%1 s</source>
            <translation>%1 s</translation>
        </message>
        <message>
            <source>Last acknowledgement</source>
            <translation>Último acuse de recibo</translation>
        </message>
        <message>
            <source>none yet</source>
            <translation>ninguno todavía</translation>
        </message>
        <message>
            <source>%1 ago</source>
            <translation>hace %1</translation>
        </message>
        <message>
            <source>Frames sent</source>
            <translation>Tramas enviadas</translation>
        </message>
        <message>
            <source>Frames received</source>
            <translation>Tramas recibidas</translation>
        </message>
        <message>
            <source>Lost frames received</source>
            <translation>Tramas perdidas recibidas</translation>
        </message>
        <message>
            <source>Receive queue</source>
            <translation>Cola de recepción</translation>
        </message>
        <message>
            <source>%1 frames (%2 ms)</source>
            <translation>%1 tramas (%2 ms)</translation>
        </message>
        <message>
            <source>Clock drift</source>
            <translation>Deriva del reloj</translation>
        </message>
        <message>
            <source>%1 ppm</source>
            <translation>%1 ppm</translation>
        </message>
        <message>
            <source>not known yet</source>
            <translation>aún desconocida</translation>
        </message>
        <message>
            <source>Frames dropped / stretched</source>
            <translation>Tramas descartadas / alargadas</translation>
        </message>
        <message>
            <source>Voice bundle</source>
            <translation>Paquete de voz</translation>
        </message>
        <message>
            <source>%1 bytes (%2 ms)</source>
            <translation>%1 bytes (%2 ms)</translation>
        </message>
    </context>
    <context>
        <name>CorvaneSetting</name>
        <message>
            <source>Setting</source>
            <translation>Ajustes</translation>
        </message>
        <message>
            <source>&amp;OpCode</source>
            <translation>Código de &amp;operador</translation>
        </message>
        <message>
            <source>&amp;User Name</source>
            <translation>&amp;Usuario</translation>
        </message>
        <message>
            <source>&amp;Password</source>
            <translation>&amp;Contraseña</translation>
        </message>
        <message>
            <source>&amp;CallerId</source>
            <translation>&amp;Identificador de llamada</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;Guardar</translation>
        </message>
        <message>
            <source>&amp;Reset</source>
            <translation>&amp;Restablecer</translation>
        </message>
    </context>
    <context>
        <name>IncomingCallController</name>
        <message>
            <source>Incoming call</source>
            <translation>Llamada entrante</translation>
        </message>
        <message>
            <source>Answer</source>
            <translation>Contestar</translation>
        </message>
        <message>
            <source>Reject</source>
            <translation>Rechazar</translation>
        </message>
        <message>
            <source>Show</source>
            <translation>Mostrar</translation>
        </message>
        <message>
            <source>Missed call</source>
            <translation>Llamada perdida</translation>
        </message>
    </context>
    <context>
        <name>QGuiApplication</name>
        <message>
            <source>QT_LAYOUT_DIRECTION</source>
            <translation>LTR</translation>
        </message>
    </context>
    <context>
        <name>RecordModels</name>
        <message>
            <source>Name</source>
            <translation>Nombre</translation>
        </message>
        <message>
            <source>Number</source>
            <translation>Número</translation>
        </message>
        <message>
            <source>Time</source>
            <translation>Hora</translation>
        </message>
        <message>
            <source>Duration</source>
            <translation>Duración</translation>
        </message>
        <message>
            <source>Cost</source>
            <translation>Coste</translation>
        </message>
    </context>
    <context>
        <name>ShownTexts</name>
        <message>
            <source>Uninitialized</source>
            <translation>Sin iniciar</translation>
        </message>
        <message>
            <source>Initializing</source>
            <translation>Iniciando</translation>
        </message>
        <message>
            <source>Authenticating</source>
            <translation>Autenticando</translation>
        </message>
        <message>
            <source>Connecting</source>
            <translation>Conectando</translation>
        </message>
        <message>
            <source>Internet error</source>
            <translation>Error de Internet</translation>
        </message>
        <message>
            <source>Auth server not found</source>
            <translation>Servidor de autenticación no encontrado</translation>
        </message>
        <message>
            <source>Operator code not set !</source>
            <translation>¡Código de operador sin definir!</translation>
        </message>
        <message>
            <source>Invalid Operator code</source>
            <translation>Código de operador no válido</translation>
        </message>
        <message>
            <source>Account not complete\nChange account</source>
            <translation>Cuenta incompleta. Cambie la cuenta</translation>
        </message>
        <message>
            <source>Operation cancelled</source>
            <translation>Operación cancelada</translation>
        </message>
        <message>
            <source>VPN not found</source>
            <translation>VPN no encontrada</translation>
        </message>
        <message>
            <source>Audio codec not supported</source>
            <translation>Códec de audio no admitido</translation>
        </message>
        <message>
            <source>Audio server not found\nPlease re-install dialer</source>
            <translation>Servidor de audio no encontrado. Reinstale el marcador</translation>
        </message>
        <message>
            <source>Registering</source>
            <translation>Registrando</translation>
        </message>
        <message>
            <source>Registered</source>
            <translation>Registrado</translation>
        </message>
        <message>
            <source>Unregistered</source>
            <translation>Sin registrar</translation>
        </message>
        <message>
            <source>Calling</source>
            <translation>Llamando</translation>
        </message>
        <message>
            <source>Ringing</source>
            <translation>Sonando</translation>
        </message>
        <message>
            <source>Connected</source>
            <translation>Conectado</translation>
        </message>
        <message>
            <source>Call Progress</source>
            <translation>Llamada en curso</translation>
        </message>
        <message>
            <source>Incoming Call</source>
            <translation>Llamada entrante</translation>
        </message>
        <message>
            <source>Incoming Ringing</source>
            <translation>Llamada entrante sonando</translation>
        </message>
        <message>
            <source>Incoming Coneected</source>
            <translation>Llamada entrante conectada</translation>
        </message>
        <message>
            <source>VPN Busy</source>
            <translation>VPN ocupada</translation>
        </message>
        <message>
            <source>Call cancelled</source>
            <translation>Llamada cancelada</translation>
        </message>
        <message>
            <source>Call disconnected</source>
            <translation>Llamada desconectada</translation>
        </message>
        <message>
            <source>Incoming call</source>
            <translation>Llamada entrante</translation>
        </message>
        <message>
            <source>Call ended</source>
            <translation>Llamada terminada</translation>
        </message>
        <message>
            <source>Invalid username</source>
            <translation>Usuario no válido</translation>
        </message>
        <message>
            <source>Invalid username/pwd\nChange Settings</source>
            <translation>Usuario o contraseña no válidos. Cambie los ajustes</translation>
        </message>
        <message>
            <source>Insufficient balance</source>
            <translation>Saldo insuficiente</translation>
        </message>
        <message>
            <source>Unknown error</source>
            <translation>Error desconocido</translation>
        </message>
        <message>
            <source>Keep alive Timeout</source>
            <translation>Se agotó el tiempo de mantenimiento</translation>
        </message>
        <message>
            <source>Media error</source>
            <translation>Error de voz</translation>
        </message>
        <message>
            <source>Forbidden 403</source>
            <translation>Prohibido (403)</translation>
        </message>
        <message>
            <source>Callee not found</source>
            <translation>Destinatario no encontrado</translation>
        </message>
        <message>
            <source>Service unavailable</source>
            <translation>Servicio no disponible</translation>
        </message>
        <message>
            <source>No reply from SIP Switch</source>
            <translation>Sin respuesta de la central SIP</translation>
        </message>
        <message>
            <source>SMS Sent</source>
            <translation>SMS enviado</translation>
        </message>
        <message>
            <source>SMS not sent: sign in first</source>
            <translation>SMS no enviado: inicie sesión primero</translation>
        </message>
        <message>
            <source>SMS not sent: no SMS service is set up</source>
            <translation>SMS no enviado: no hay ningún servicio de SMS configurado</translation>
        </message>
        <message>
            <source>SMS not sent: too many recipients for one message; send to fewer at a time</source>
            <translation>SMS no enviado: demasiados destinatarios para un mensaje; envíelo a menos a la vez</translation>
        </message>
        <message>
            <source>SMS not sent: no answer from the SMS service</source>
            <translation>SMS no enviado: el servicio de SMS no respondió</translation>
        </message>
        <message>
            <source>SMS not sent: the SMS service's answer did not say it was sent</source>
            <translation>SMS no enviado: la respuesta del servicio de SMS no dice que se enviara</translation>
        </message>
        <message>
            <source>Request Queue overflowed</source>
            <translation>La cola de peticiones se desbordó</translation>
        </message>
        <message>
            <source>Error adding tcp socket</source>
            <translation>Error al añadir el socket TCP</translation>
        </message>
        <message>
            <source>Please complete all the information</source>
            <translation>Complete todos los datos</translation>
        </message>
        <message>
            <source>There is no such contact</source>
            <translation>No existe ese contacto</translation>
        </message>
        <message>
            <source>The name is too long: at most 15 letters of A–Z, fewer for other letters</source>
            <translation>El nombre es demasiado largo: como mucho 15 letras de la A a la Z, menos con otras letras</translation>
        </message>
        <message>
            <source>The number is too long: at most 15 digits or letters of A–Z, fewer for other characters</source>
            <translation>El número es demasiado largo: como mucho 15 cifras o letras de la A a la Z, menos con otros caracteres</translation>
        </message>
        <message numerus="yes">
            <source>Reconnecting in %n s</source>
            <translation>
                <numerusform>Reconectando en %n s</numerusform>
                <numerusform>Reconectando en %n s</numerusform>
            </translation>
        </message>
        <message>
            <source>Duration %1</source>
            <translation>Duración %1</translation>
        </message>
        <message>
            <source>SMS not sent: the SMS service answered with error code %1</source>
            <translation>SMS no enviado: el servicio de SMS respondió con el código de error %1</translation>
        </message>
        <message numerus="yes">
            <source>SMS not sent: the text is too long. It may be %n characters long, where a character other than a letter, a digit or - . _ ~ counts three</source>
            <translation>
                <numerusform>SMS no enviado: el texto es demasiado largo. Puede tener %n carácter, y un carácter que no sea una letra, una cifra o - . _ ~ cuenta tres</numerusform>
                <numerusform>SMS no enviado: el texto es demasiado largo. Puede tener %n caracteres, y un carácter que no sea una letra, una cifra o - . _ ~ cuenta tres</numerusform>
            </translation>
        </message>
        <message>
            <source>Balance : %1</source>
            <translation>Saldo: %1</translation>
        </message>
        <message>
            <source>The link holds a control character; it is not dialled</source>
            <translation>El enlace contiene un carácter de control; no se marca</translation>
        </message>
        <message>
            <source>The link's number has %1 characters; at most %2 can be dialled</source>
            <translation>El número del enlace tiene %1 caracteres; se pueden marcar como mucho %2</translation>
        </message>
    </context>
    <context>
        <name>TrayPresence</name>
        <message>
            <source>&amp;Show</source>
            <translation>&amp;Mostrar</translation>
        </message>
        <message>
            <source>Call &amp;log</source>
            <translation>&amp;Registro de llamadas</translation>
        </message>
        <message>
            <source>&amp;Reconnect</source>
            <translation>R&amp;econectar</translation>
        </message>
        <message>
            <source>E&amp;xit</source>
            <translation>&amp;Salir</translation>
        </message>
    </context>
</TS>
